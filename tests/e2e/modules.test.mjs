// The page's modules that need no browser: formats, the grid's filtering,
// sorting and selection, reply interpretation and mapping building.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import {
  formatMoney, formatPercent, formatCount, formatIsoDate, accurateSum, roundCents, recordDate, isNegativeAmount,
  formatSigned, plural, parseAmount, parseDayFirstDate,
} from '../../static/js/format.js';
import { GridModel, foldText, SYNC_ROWS } from '../../static/js/grid-model.js';
import { interpretReply, reasonFromErrorPage, filenameFromDisposition, ApiError } from '../../static/js/api.js';
import { buildMapping, isAcceptedFile } from '../../static/js/panel.js';
import {
  recordsFromColumns, applyMatchChanges, applyMatchChangesInSlices, applyColumns, resetMatches, windowBalance,
} from '../../static/js/store.js';
import { RecordTable, TextColumn, DictColumn } from '../../static/js/record-table.js';
import { runSync, runInSlices, sortSteps } from '../../static/js/steps.js';
import { packChanges, changedColumns, groupsAdded } from '../../static/js/changes-packed.js';
import { base64OfBytes, uploadBodyParts, PIECE } from '../../static/js/upload-body.js';

describe('formats', () => {
  test('amounts in the Argentine style, negatives in parentheses', () => {
    const cases = [
      [1234.56, '$ 1.234,56'],
      [0, '$ 0,00'],
      [0.5, '$ 0,50'],
      [-125000, '($ 125.000,00)'],
      [2518250.75, '$ 2.518.250,75'],
      [1000000, '$ 1.000.000,00'],
      [999.999, '$ 1.000,00'],
      [-0.001, '$ 0,00'],          // rounds to zero: no parentheses
      [-0, '$ 0,00'],
      [123, '$ 123,00'],
      [-43150.25, '($ 43.150,25)'],
      [null, '—'],
      [undefined, '—'],
      ['', '—'],
      ['abc', '—'],
      [NaN, '—'],
      [Infinity, '—'],
    ];
    for (const [value, expected] of cases) assert.equal(formatMoney(value), expected, `formatMoney(${value})`);
  });

  test('negative test follows the shown cents', () => {
    assert.equal(isNegativeAmount(-0.01), true);
    assert.equal(isNegativeAmount(-0.004), false);
    assert.equal(isNegativeAmount(5), false);
  });

  test('percentages, counts and dates', () => {
    assert.equal(formatPercent(75.8), '75,8 %');
    assert.equal(formatPercent(100), '100,0 %');
    assert.equal(formatPercent(0), '0,0 %');
    assert.equal(formatCount(100000), '100.000');
    assert.equal(formatCount(13), '13');
    assert.equal(formatCount(-1234), '-1.234');
    assert.equal(formatIsoDate('2025-09-02'), '02/09/2025');
    assert.equal(formatIsoDate('2025-09-02 00:00:00'), '02/09/2025');
    assert.equal(formatIsoDate('sin fecha'), 'sin fecha');
    assert.equal(recordDate({ date: '2025-09-30', date_display: '' }), '30/09/2025');
    assert.equal(recordDate({ date: null, date_display: '31/02/2025' }), '31/02/2025');
    assert.equal(recordDate({ date: null, date_display: '' }), '');
  });

  test('selection totals are summed without drift', () => {
    assert.notEqual(0.1 + 0.2 + 0.3, 0.6);
    assert.equal(accurateSum([0.1, 0.2, 0.3]), 0.6);
    assert.equal(accurateSum([1e16, 1, -1e16]), 1);
    assert.equal(accurateSum([]), 0);
    assert.equal(roundCents(accurateSum([150000, 250000, 100000])), 500000);
  });
});

function rec(n, amount, { status = 'Pendiente', date = null, concept = '', ref = '', match_id = null, notes = '' } = {}) {
  return {
    id: `A1_${n}`, row_index: n, date, date_display: date ? formatIsoDate(date) : '', concept, ref,
    amount, abs_amount: Math.abs(amount), status, match_id, match_notes: notes, matched_with: [], original_data: {},
  };
}

function sample() {
  return [
    rec(1, 450000, { date: '2025-09-02', concept: 'Cobranza Factura A-0012', status: 'Conciliado', match_id: 'M-0001' }),
    rec(2, -125000, { date: '2025-09-03', concept: 'Pago Proveedor Distribuidora Norte', ref: '4401' }),
    rec(3, 150000, { date: '2025-09-08', concept: 'Depósito Cheque Cartera #1201' }),
    rec(4, 250000, { date: null, concept: 'Depósito Cheque Cartera #1202' }),
    rec(5, 100000, { date: '2025-09-08', concept: 'Depósito Cheque Cartera #1203', status: 'Conciliado', match_id: 'M-0002' }),
  ];
}

const ids = (m) => Array.from(m.view, (i) => m.table.id(i));

describe('grid model', () => {
  test('status filter and accent-insensitive search combine', () => {
    const m = new GridModel();
    m.setRecords(sample());
    assert.deepEqual(ids(m), ['A1_1', 'A1_2', 'A1_3', 'A1_4', 'A1_5']);
    m.setFilter('matched');
    assert.deepEqual(ids(m), ['A1_1', 'A1_5']);
    m.setFilter('pending');
    assert.deepEqual(ids(m), ['A1_2', 'A1_3', 'A1_4']);
    m.setQuery('DEPOSITO cartera');
    assert.deepEqual(ids(m), ['A1_3', 'A1_4']);
    m.setFilter('all');
    assert.deepEqual(ids(m), ['A1_3', 'A1_4', 'A1_5']);
    m.setQuery('1202');
    assert.deepEqual(ids(m), ['A1_4']);
    m.setQuery('');
    assert.equal(m.size, 5);
  });

  test('search finds amounts as shown and as typed, dates, references and groups', () => {
    const m = new GridModel();
    m.setRecords(sample());
    const table = [
      ['125.000,00', ['A1_2']],
      ['125000', ['A1_2']],
      ['08/09/2025', ['A1_3', 'A1_5']],
      ['4401', ['A1_2']],
      ['m-0002', ['A1_5']],
      ['conciliado', ['A1_1', 'A1_5']],
      ['PENDIENTE 4401', ['A1_2']],
      ['cartera #120', ['A1_3', 'A1_4', 'A1_5']],
      ['norte pendiente', ['A1_2']],
      ['nada parecido', []],
    ];
    for (const [q, expected] of table) {
      m.setQuery(q);
      assert.deepEqual(ids(m), expected, `query ${q}`);
    }
    assert.equal(foldText('Depósito Año'), 'deposito ano');
  });

  test('sorting cycles ascending, descending and file order; undated rows last', () => {
    const m = new GridModel();
    m.setRecords(sample());
    m.toggleSort('amount');
    assert.deepEqual(ids(m), ['A1_2', 'A1_5', 'A1_3', 'A1_4', 'A1_1']);
    m.toggleSort('amount');
    assert.deepEqual(ids(m), ['A1_1', 'A1_4', 'A1_3', 'A1_5', 'A1_2']);
    m.toggleSort('amount');
    assert.deepEqual(ids(m), ['A1_1', 'A1_2', 'A1_3', 'A1_4', 'A1_5']);
    m.toggleSort('date');
    assert.deepEqual(ids(m), ['A1_1', 'A1_2', 'A1_3', 'A1_5', 'A1_4']);
    m.toggleSort('concept');
    assert.deepEqual(ids(m), ['A1_1', 'A1_3', 'A1_4', 'A1_5', 'A1_2']);
    m.toggleSort('match_id');
    assert.deepEqual(ids(m).slice(0, 2), ['A1_1', 'A1_5']);
  });

  test('click toggles, shift extends over the visible order, totals follow; reconciled rows are never picked', () => {
    const m = new GridModel();
    m.setRecords(sample());
    m.toggleAt(1);                      // A1_2
    m.selectRangeTo(4);                 // through A1_5, which is reconciled
    assert.deepEqual(m.selectedIds(), ['A1_2', 'A1_3', 'A1_4']);
    assert.equal(m.selectedTotal(), 525000);
    m.toggleAt(3);                      // A1_4 off
    assert.deepEqual(m.selectedIds(), ['A1_2', 'A1_3']);
    m.toggleAt(0);                      // A1_1 is reconciled: only the cursor moves
    assert.deepEqual(m.selectedIds(), ['A1_2', 'A1_3']);
    assert.equal(m.active, 0);
    m.clearSelection();
    // A range in a sorted view follows what is on screen, not the file order.
    m.toggleSort('amount');             // A1_2, A1_5, A1_3, A1_4, A1_1
    m.toggleAt(0);
    m.selectRangeTo(3);
    assert.deepEqual(m.selectedIds(), ['A1_2', 'A1_3', 'A1_4']);
    assert.equal(m.selectedTotal(), 525000);
  });

  test('signed figures of a selection: net, money in and out, directions', () => {
    const m = new GridModel();
    m.setRecords(sample());
    const cases = [
      { pick: [], want: { net: 0, inflow: 0, outflow: 0, countIn: 0, countOut: 0 } },
      { pick: [2, 3], want: { net: 400000, inflow: 400000, outflow: 0, countIn: 2, countOut: 0 } },
      { pick: [1], want: { net: -125000, inflow: 0, outflow: -125000, countIn: 0, countOut: 1 } },
      { pick: [1, 2], want: { net: 25000, inflow: 150000, outflow: -125000, countIn: 1, countOut: 1 } },
    ];
    for (const c of cases) {
      m.clearSelection();
      for (const p of c.pick) m.toggleAt(p);
      assert.deepEqual(m.selectedFigures(), c.want, JSON.stringify(c.pick));
    }
    assert.equal(m.selectedTotal(), 275000, 'the compared total stays absolute');
  });

  test('match fields changed in place: the view follows only when it depends on them; reconciled rows leave the selection', () => {
    const m = new GridModel();
    m.setRecords(sample());
    m.toggleAt(2);                      // A1_3
    m.toggleAt(3);                      // A1_4
    m.setFilter('pending');
    assert.deepEqual(ids(m), ['A1_2', 'A1_3', 'A1_4']);
    m.table.setMatch(2, 'Conciliado', 'M-0003', '');
    m.recordsUpdated([2]);
    assert.deepEqual(ids(m), ['A1_2', 'A1_4']);
    assert.equal(m.dropUnselectable(), true);
    assert.deepEqual(m.selectedIds(), ['A1_4']);
    assert.equal(m.dropUnselectable(), false);
    // Search texts of changed records are rebuilt: the new group is found.
    m.setFilter('all');
    m.setQuery('M-0003');
    assert.deepEqual(ids(m), ['A1_3']);
    m.table.setMatch(3, 'Conciliado', 'M-0003', '');
    m.recordsUpdated([3]);
    assert.deepEqual(ids(m), ['A1_3', 'A1_4']);
    m.recordsUpdated(null);
    assert.deepEqual(ids(m), ['A1_3', 'A1_4']);
  });

  test('shift without an anchor selects just that row; select all takes only what is visible', () => {
    const m = new GridModel();
    m.setRecords(sample());
    m.selectRangeTo(1);
    assert.deepEqual(m.selectedIds(), ['A1_2']);
    m.clearSelection();
    m.setFilter('pending');
    m.selectAllVisible();
    assert.deepEqual(m.selectedIds(), ['A1_2', 'A1_3', 'A1_4']);
    m.clearSelection();
    m.setFilter('all');
    m.selectAllVisible();
    assert.deepEqual(m.selectedIds(), ['A1_2', 'A1_3', 'A1_4'], 'reconciled rows stay out');
  });

  test('amount and date ranges and the exact amount combine with the other filters', () => {
    const m = new GridModel();
    m.setRecords(sample());
    m.setRange({ min: 125000, max: 250000 });
    assert.deepEqual(ids(m), ['A1_2', 'A1_3', 'A1_4'], 'absolute amounts, both ends included');
    m.setRange({ from: '2025-09-03', to: '2025-09-08' });
    assert.deepEqual(ids(m), ['A1_2', 'A1_3', 'A1_5'], 'undated rows drop out of a date range');
    m.setFilter('pending');
    assert.deepEqual(ids(m), ['A1_2', 'A1_3']);
    m.setFilter('all');
    m.setRange({});
    m.setExact(-100000);
    assert.deepEqual(ids(m), ['A1_5']);
    assert.equal(m.hasRangeFilter(), true);
    m.setExact(null);
    assert.equal(m.hasRangeFilter(), false);
    assert.equal(m.size, 5);
  });

  test('a large window is filtered and sorted a slice at a time, with the result of doing it at once; a later change wins', async () => {
    const n = SYNC_ROWS * 3 + 17;
    const words = ['Depósito', 'deposito', 'Cheque', 'cheque 10', 'cheque 9', 'Árbol', 'zeta', ''];
    const records = Array.from({ length: n }, (_, i) => rec(i + 1, ((i * 7919) % 1000) - 500 + (i % 3) / 10, {
      concept: `${words[i % words.length]} ${i % 11}`, date: i % 5 ? `2025-09-${String((i % 28) + 1).padStart(2, '0')}` : null,
      status: i % 4 ? 'Pendiente' : 'Conciliado', match_id: i % 4 ? null : `M-${i % 97}`,
    }));
    const m = new GridModel();
    await m.setRecords(records);
    assert.equal(m.size, n);
    // The same view worked out by the plain sort of record objects.
    const collator = new Intl.Collator('es', { numeric: true, sensitivity: 'base' });
    const byKey = {
      amount: (a, b) => a.amount - b.amount,
      concept: (a, b) => collator.compare(a.concept, b.concept),
      date: (a, b) => (a.date === b.date ? 0 : !a.date ? 1 : !b.date ? -1 : a.date < b.date ? -1 : 1),
      match_id: (a, b) => (a.match_id === b.match_id ? 0 : !a.match_id ? 1 : !b.match_id ? -1 : collator.compare(a.match_id, b.match_id)),
      status: (a, b) => collator.compare(a.status, b.status),
    };
    for (const [key, cmp] of Object.entries(byKey)) {
      for (const dir of [1, -1]) {
        if (m.sortKey !== key) await m.toggleSort(key);
        else await m.toggleSort(key);
        assert.equal([m.sortKey, m.sortDir].join(), [key, dir].join());
        const want = records.map((r, i) => i).sort((a, b) => (dir * cmp(records[a], records[b])) || (a - b));
        assert.deepEqual(Array.from(m.view), want, `${key} ${dir}`);
      }
      await m.toggleSort(key);
      assert.equal(m.sortKey, null);
    }
    await m.setFilter('pending');
    const pendingWant = records.flatMap((r, i) => (r.status === 'Pendiente' ? [i] : []));
    assert.deepEqual(Array.from(m.view), pendingWant);
    // Three changes in a row: only the last one's view is kept.
    const first = m.setQuery('cheque');
    const second = m.setRange({ min: 400 });
    const last = m.setQuery('DEPOSITO');
    assert.equal(m.busy, true);
    await Promise.all([first, second, last]);
    await m.settled();
    assert.equal(m.busy, false);
    const want = records.flatMap((r, i) => (r.status === 'Pendiente' && Math.abs(r.amount) >= 400 - 0.005
      && foldText(r.concept).includes('deposito') ? [i] : []));
    assert.ok(want.length > 100);
    assert.deepEqual(Array.from(m.view), want);
  });

  test('sorting in steps gives the order of one plain sort', () => {
    for (const [n, order] of [[0, 0], [1, 0], [2047, 0], [2048, 0], [2049, 0], [10_000, 0], [10_000, 1], [10_000, -1], [9_000, 1]]) {
      // Scattered keys, keys already in order, keys in reverse order.
      const keys = Float64Array.from({ length: n }, (_, i) => (order === 0 ? (i * 48271) % 1009 : order * Math.floor(i / 3)));
      const idx = Uint32Array.from({ length: n }, (_, i) => i);
      const cmp = (a, b) => (keys[a] - keys[b]) || (a - b);
      runSync(sortSteps(idx, cmp));
      assert.deepEqual(Array.from(idx), Array.from({ length: n }, (_, i) => i).sort(cmp), `${n} values, order ${order}`);
    }
  });

  test('new records keep the selection of ids that still exist unless told otherwise', () => {
    const m = new GridModel();
    m.setRecords(sample());
    m.toggleAt(1);
    m.toggleAt(4);
    m.setRecords(sample().slice(0, 3));
    assert.deepEqual(m.selectedIds(), ['A1_2']);
    m.setRecords(sample(), false);
    assert.deepEqual(m.selectedIds(), []);
    assert.deepEqual(m.counts(), { all: 5, matched: 2, pending: 3 });
  });
});

describe('incremental state', () => {
  const columns = () => ({
    id: ['A1_1', 'A1_2', 'A1_3'], row_index: [1, 2, 3], date: ['2025-09-02', null, '2025-09-04'],
    date_display: ['02/09/2025', '', '04/09/2025'], concept: ['a', 'b', 'c'], ref: ['', '7', ''],
    amount: new Float64Array([100.5, -40, 0]), abs_amount: new Float64Array([100.5, 40, 0]),
    status: ['Pendiente', 'Conciliado', 'Pendiente'], match_id: [null, 'M-0001', null], match_notes: ['', 'n', ''],
  });

  test('records from the column form carry their position', () => {
    const recs = recordsFromColumns(columns());
    assert.equal(recs.length, 3);
    assert.deepEqual(recs[1], {
      id: 'A1_2', pos: 1, row_index: 2, date: null, date_display: '', concept: 'b', ref: '7',
      amount: -40, abs_amount: 40, status: 'Conciliado', match_id: 'M-0001', match_notes: 'n',
    });
  });

  test('columns as the binary form gives them (joined texts, dictionary codes, ids from row numbers) read as the JSON arrays', () => {
    const n = 250_003;
    const repeat = (f) => Array.from({ length: n }, (_, i) => f(i));
    const plain = {
      id: repeat((i) => `A2_${i * 2 + 1}`), row_index: repeat((i) => i * 2 + 1), date: repeat((i) => (i % 3 ? '2025-09-01' : null)),
      date_display: repeat(() => '01/09/2025'), concept: repeat((i) => `Depósito ${i}`), ref: repeat(() => ''),
      amount: Float64Array.from(repeat((i) => (i % 2 ? -i : i))),
      status: repeat((i) => (i === 7 ? 'Conciliado' : 'Pendiente')), match_id: repeat((i) => (i === 7 ? 'M-0001' : null)), match_notes: repeat(() => ''),
    };
    const joined = (values) => runSync(TextColumn.fromJoinedSteps(values.map((v) => v ?? '').join('\0'), n));
    const binary = {
      id_prefix: 'A2_', row_index: Float64Array.from(plain.row_index), date: new DictColumn(Uint8Array.from(plain.date, (d) => (d ? 1 : 0)), ['', '2025-09-01']),
      date_display: joined(plain.date_display), concept: joined(plain.concept), ref: joined(plain.ref), amount: plain.amount,
      status: new DictColumn(Uint8Array.from(plain.status, (x) => (x === 'Pendiente' ? 0 : 1)), ['Pendiente', 'Conciliado']),
      match_id: joined(plain.match_id), match_notes: joined(plain.match_notes),
    };
    const a = RecordTable.fromColumns(plain);
    const b = RecordTable.fromColumns(binary);
    for (const i of [0, 1, 7, 99_999, n - 1]) assert.deepEqual(b.row(i), a.row(i), `row ${i}`);
    assert.deepEqual([b.row(n - 1).pos, b.row(n - 1).abs_amount, b.row(0).date, b.row(0).match_id, b.row(7).match_id],
      [n - 1, n - 1, null, null, 'M-0001']);
    // Ids found by their row number, and only the exact text of one.
    const lookups = [['A2_1', 0], [`A2_${2 * n - 1}`, n - 1], ['A2_2', -1], ['A2_01', -1], ['A1_1', -1], ['A2_', -1], ['A2_x', -1]];
    for (const [id, want] of lookups) assert.equal(b.indexOf(id), want, id);
    for (const [id, want] of lookups) assert.equal(a.indexOf(id), want, `${id} through the index`);
    // Joined texts that do not hold the expected number of values are refused.
    assert.equal(runSync(TextColumn.fromJoinedSteps('a\0b', 3)), null);
    assert.equal(runSync(TextColumn.fromJoinedSteps('a\0b\0c\0d', 3)), null);
    assert.deepEqual(Array.from({ length: 3 }, (_, i) => runSync(TextColumn.fromJoinedSteps('\0b\0', 3)).get(i)), ['', 'b', '']);
    // A column is read in pieces of about a megabyte: values on both sides of
    // a cut, accented letters, a value longer than a piece, a cut just before
    // an empty last value; a count that does not fit is refused.
    const piece = 1 << 20;
    const cases = [
      ['', 'a', 'é'.repeat(700_000), '', 'ñandú', ...Array.from({ length: 200_000 }, (_, i) => `v${i}`), ''],
      ['x'.repeat(piece), ''],
      ['x'.repeat(piece - 1), 'y', 'z'],
    ];
    for (const values of cases) {
      const text = values.join('\0');
      const col = runSync(TextColumn.fromJoinedSteps(text, values.length));
      assert.ok(col && col.pieces.length >= 2, `${values.length} values in pieces`);
      assert.ok(Array.from(values.keys()).every((i) => col.get(i) === values[i]), `${values.length} values read back`);
      assert.equal(runSync(TextColumn.fromJoinedSteps(text, values.length - 1)), null);
      assert.equal(runSync(TextColumn.fromJoinedSteps(text, values.length + 1)), null);
    }
  });

  test('changes apply by position; a position holding another record asks for a full read', () => {
    const recs = RecordTable.fromColumns(columns());
    const fields = () => recs.rows().map((r) => [r.status, r.match_id, r.match_notes]);
    const changed = { pos: [0, 1], id: ['A1_1', 'A1_2'], status: ['Conciliado', 'Pendiente'], match_id: ['M-0002', null], match_notes: ['x', ''] };
    assert.deepEqual(applyMatchChanges(recs, changed), [0, 1]);
    assert.deepEqual(fields(), [['Conciliado', 'M-0002', 'x'], ['Pendiente', null, ''], ['Pendiente', null, '']]);
    assert.equal(applyMatchChanges(recs, { pos: [2], id: ['A1_9'], status: ['Conciliado'], match_id: ['M-3'], match_notes: [''] }), null);
    assert.equal(applyMatchChanges(recs, { pos: [7], id: ['A1_8'], status: ['Conciliado'], match_id: ['M-3'], match_notes: [''] }), null);
    assert.deepEqual(applyMatchChanges(recs, undefined), []);
    assert.equal(recs.matchedCount(), 1);
    resetMatches(recs);
    assert.ok(recs.rows().every((r) => r.status === 'Pendiente' && r.match_id === null && r.match_notes === ''));
    assert.equal(recs.matchedCount(), 0);
    // Notes of many different texts outgrow one-byte codes.
    const many = Array.from({ length: 300 }, (_, i) => `nota ${i}`);
    const big = RecordTable.fromRecords(many.map((_, i) => ({ id: `A1_${i + 1}`, row_index: i + 1, amount: i, status: 'Pendiente', match_notes: '' })));
    many.forEach((note, i) => big.setMatch(i, 'Conciliado', `M-${i}`, note));
    assert.deepEqual([big.row(0).match_notes, big.row(299).match_notes, big.row(299).match_id, big.matchedCount()], ['nota 0', 'nota 299', 'M-299', 300]);
  });

  test('many changes apply a slice at a time, and one that does not fit changes nothing', async () => {
    const n = 60_001;
    const recs = RecordTable.fromRecords(Array.from({ length: n }, (_, i) => ({ id: `A1_${i + 1}`, row_index: i + 1, amount: 1, status: 'Pendiente', match_id: null, match_notes: '' })));
    const pos = Array.from({ length: n }, (_, i) => n - 1 - i);
    const changed = {
      pos, id: pos.map((p) => `A1_${p + 1}`), status: pos.map(() => 'Conciliado'), match_id: pos.map((p) => `M-${p}`), match_notes: pos.map(() => 'auto'),
    };
    const bad = { ...changed, id: [...changed.id] };
    bad.id[n - 2] = 'A1_0';  // in the last slice
    assert.equal(await applyMatchChangesInSlices(recs, bad, 25_000), null);
    assert.equal(recs.matchedCount(), 0, 'nothing written before every record was checked');
    assert.deepEqual(await applyMatchChangesInSlices(recs, changed, 25_000), pos);
    assert.deepEqual([recs.row(0).match_id, recs.row(n - 1).match_id, recs.row(123).match_notes, recs.matchedCount()], ['M-0', `M-${n - 1}`, 'auto', n]);
  });

  test('a changes reply packed for the trip from the worker reads back the same', async () => {
    const reply = () => ({
      version: 9,
      changed: {
        1: { pos: [4, 0], id: ['A1_5', 'A1_1'], status: ['Conciliado', 'Pendiente'], match_id: ['M-0007', null], match_notes: ['Importe y fecha', ''] },
        2: { pos: [], id: [], status: [], match_id: [], match_notes: [] },
      },
      groups_added: [
        { match_id: 'M-0007', reason: 'Importe y fecha', items_1: ['A1_5'], items_2: ['A2_3', 'A2_9'], total_1: 150.5, total_2: 150.5, difference: 0 },
        { match_id: 'M-0008', reason: '', items_1: [], items_2: ['A2_4'], total_1: 0, total_2: -2.25, difference: 2.25 },
      ],
      summary: { total_groups: 2 },
    });
    const transfer = [];
    const packed = packChanges(reply(), transfer);
    assert.equal(packed.packed, true);
    assert.ok(transfer.length >= 5 && transfer.every((b) => b instanceof ArrayBuffer));
    assert.equal(typeof packed.groups_added.match_id, 'string');
    const original = reply();
    for (const n of ['1', '2']) {
      const c = await changedColumns(packed.changed[n]);
      assert.deepEqual({ ...c, pos: Array.from(c.pos) }, original.changed[n], `window ${n}`);
    }
    assert.deepEqual(await groupsAdded(packed.groups_added, { slice: 1 }), original.groups_added);
    assert.deepEqual(packed.summary, original.summary);
    // Texts that hold a separator, an empty item or a key the packing does not
    // know leave the reply as it came.
    const odd = [
      (r) => { r.changed[1].match_notes[0] = 'a\u0000b'; },
      (r) => { r.groups_added[0].items_2 = ['']; },
      (r) => { r.groups_added[1].reason = 'x\u0001y'; },
      (r) => { r.groups_added[0].extra = 1; },
      (r) => { r.groups_added[0].total_1 = null; },
    ];
    for (const change of odd) {
      const r = reply();
      change(r);
      const copy = structuredClone(r);
      const out = packChanges(r, []);
      assert.deepEqual(out, copy);
      assert.deepEqual(await changedColumns(out.changed[1]), copy.changed[1]);
      assert.deepEqual(await groupsAdded(out.groups_added), copy.groups_added);
    }
  });

  test('columns rewritten in place over the same rows', () => {
    const recs = RecordTable.fromColumns(columns());
    assert.equal(applyColumns(recs, { concept: ['x', 'y', 'z'], amount: new Float64Array([-1, 2, -0]), date: ['', '2025-01-02', ''] },
      ['concept', 'amount', 'date']), true);
    assert.deepEqual(recs.rows().map((r) => [r.concept, r.amount, r.abs_amount, r.date]),
      [['x', -1, 1, null], ['y', 2, 2, '2025-01-02'], ['z', -0, 0, null]]);
    const before = recs.rows();
    assert.equal(applyColumns(recs, { concept: ['solo uno'], ref: ['a', 'b', 'c'] }, ['ref', 'concept']), false);
    assert.deepEqual(recs.rows(), before, 'a column of another length changes nothing');
    // An order by a rewritten column follows its new texts.
    const m = new GridModel();
    m.setRecords(recs);
    m.toggleSort('concept');
    assert.deepEqual(ids(m), ['A1_1', 'A1_2', 'A1_3']);
    assert.equal(applyColumns(recs, { concept: ['b', 'c', 'a'] }, ['concept']), true);
    m.setRecords(recs);
    assert.deepEqual(ids(m), ['A1_3', 'A1_1', 'A1_2']);
  });

  test('a window balance is money in minus money out', () => {
    const b = windowBalance([{ amount: 0.1 }, { amount: 0.2 }, { amount: -0.3 }, { amount: -1000 }, { amount: 0 }]);
    assert.deepEqual(b, { inflow: 0.3, outflow: 1000.3, net: -1000 });
    assert.deepEqual(windowBalance([]), { inflow: 0, outflow: 0, net: 0 });
    assert.deepEqual(windowBalance(RecordTable.fromRecords([{ amount: 0.1 }, { amount: -0.3 }, { amount: 5 }])), { inflow: 5.1, outflow: 0.3, net: 4.8 });
  });

  test('amounts and dates typed by the user', () => {
    const amounts = [
      ['1.234,56', 1234.56], ['1234,56', 1234.56], ['1234.56', 1234.56], ['$ 150.000', 150000], ['150.000', 150000],
      ['-98.000', -98000], ['(98.000,00)', -98000], ['1.000.000', 1000000], ['0,5', 0.5], ['89400.5', 89400.5],
      ['', null], ['mucho', null], ['1,2,3', null], ['12a', null],
    ];
    for (const [text, want] of amounts) assert.equal(parseAmount(text), want, text);
    const dates = [
      ['8/9/2025', '2025-09-08'], ['08-09-2025', '2025-09-08'], ['08.09.25', '2025-09-08'], ['2025-09-08', '2025-09-08'],
      ['31/02/2025', null], ['29/02/2024', '2024-02-29'], ['9/2025', null], ['', null],
    ];
    for (const [text, want] of dates) assert.equal(parseDayFirstDate(text), want, text);
  });

  test('very large amounts still read as amounts', () => {
    assert.equal(formatMoney(1e21), '$ 1.000.000.000.000.000.000.000,00');
    assert.equal(formatMoney(-1.5e22), '($ 15.000.000.000.000.000.000.000,00)');
    assert.equal(formatMoney(50000550000), '$ 50.000.550.000,00');
  });

  test('signed figures and counted words', () => {
    const cases = [[325000, '+$ 325.000,00'], [-98000, '−$ 98.000,00'], [0, '$ 0,00'], [-0.001, '$ 0,00'], [null, '—']];
    for (const [v, want] of cases) assert.equal(formatSigned(v), want, String(v));
    assert.equal(plural(1, 'movimiento', 'movimientos'), '1 movimiento');
    assert.equal(plural(0, 'movimiento', 'movimientos'), '0 movimientos');
    assert.equal(plural(1234, 'grupo', 'grupos'), '1.234 grupos');
  });
});

describe('server replies', () => {
  test('JSON envelope, refusals, empty and non-JSON replies', () => {
    assert.deepEqual(interpretReply(200, 'OK', '{"success": true, "message": "ok"}'), { success: true, message: 'ok' });
    const failures = [
      [400, 'Bad Request', '{"success": false, "error": "Debe seleccionar al menos un comprobante en cada ventana."}', 'Debe seleccionar al menos un comprobante en cada ventana.'],
      [500, 'Internal Server Error', '{"success": false, "error": "Error al procesar Excel: archivo dañado"}', 'Error al procesar Excel: archivo dañado'],
      [200, 'OK', '', 'sin contenido'],
      [0, '', '', 'cerró la conexión'],
      [404, 'Not Found', '<html><body><p>Error code: 404</p><p>Message: Not Found.</p></body></html>', 'Not Found'],
      [502, 'Bad Gateway', 'gateway', 'Bad Gateway'],
    ];
    for (const [status, reason, body, expected] of failures) {
      assert.throws(() => interpretReply(status, reason, body), (err) => {
        assert.ok(err instanceof ApiError);
        assert.ok(err.message.includes(expected), `${err.message} should mention ${expected}`);
        return true;
      });
    }
  });

  test('reason of an error page', () => {
    const page = '<!DOCTYPE HTML><html><body><h1>Error response</h1><p>Error code: 400</p>'
      + '<p>Message: No hay datos para exportar en la Ventana 2.</p><p>Error code explanation: 400 - Bad request.</p></body></html>';
    assert.equal(reasonFromErrorPage('No hay datos para exportar en la Ventana 2', page), 'No hay datos para exportar en la Ventana 2');
    assert.equal(reasonFromErrorPage('No data to export', '<p>nothing useful</p>'), 'No data to export');
    assert.equal(reasonFromErrorPage('x', '<p>Message: a &lt;b&gt; &amp; c</p>'), 'a <b> & c');
  });

  test('download names from Content-Disposition', () => {
    assert.equal(filenameFromDisposition('attachment; filename="Conciliacion_Contable_Bancaria.xlsx"', 'x.xlsx'), 'Conciliacion_Contable_Bancaria.xlsx');
    assert.equal(filenameFromDisposition('attachment; filename="Año_2025_Exportado.xlsx"', 'x.xlsx'), 'Año_2025_Exportado.xlsx');
    assert.equal(filenameFromDisposition(null, 'Ventana_1_Exportado.xlsx'), 'Ventana_1_Exportado.xlsx');
  });
});

describe('upload body', () => {
  test('the file encoded a piece at a time gives the Base64 text of the whole file, inside the JSON body', async () => {
    const bytes = (n) => Uint8Array.from({ length: n }, (_, i) => (i * 7919 + (i >> 8)) & 0xff);
    for (const n of [0, 1, 2, 3, 0x8001, PIECE - 1, PIECE, PIECE + 1, 2 * PIECE + 2]) {
      const data = bytes(n);
      const seen = [];
      const parts = await uploadBodyParts({
        fileNum: 2,
        filename: 'Extracto "Año" 2025.csv',
        file: new Blob([data]),
        readPiece: async (blob) => new Uint8Array(await blob.arrayBuffer()),
        onProgress: (f) => seen.push(f),
      });
      const body = JSON.parse(await new Blob(parts).text());
      assert.deepEqual(Object.keys(body), ['file_num', 'filename', 'content_b64'], `${n} bytes`);
      assert.equal(body.file_num, 2);
      assert.equal(body.filename, 'Extracto "Año" 2025.csv');
      assert.equal(body.content_b64, Buffer.from(data).toString('base64'), `${n} bytes`);
      assert.equal(seen.length, Math.ceil(n / PIECE), `${n} bytes: one progress report a piece`);
      if (n) assert.equal(seen.at(-1), 1);
    }
    assert.equal(base64OfBytes(new TextEncoder().encode('Depósito')), Buffer.from('Depósito').toString('base64'));
  });
});

describe('window helpers', () => {
  test('mapping to send keeps unknown keys and nulls the unused amount columns', () => {
    const stored = { date_col: 'Fecha', concept_col: 'Concepto', ref_col: 'Asiento', amount_mode: 'debe_haber', amount_col: null, debe_col: 'Debe', haber_col: 'Haber', nota: 'x' };
    const single = buildMapping(stored, { date_col: 'Fecha', concept_col: 'Concepto', ref_col: '', amount_mode: 'single', amount_col: 'Importe', debe_col: 'Debe', haber_col: 'Haber' });
    assert.deepEqual(single, { date_col: 'Fecha', concept_col: 'Concepto', ref_col: null, amount_mode: 'single', amount_col: 'Importe', debe_col: null, haber_col: null, nota: 'x' });
    const dh = buildMapping({}, { date_col: 'F', concept_col: '', ref_col: 'Nro', amount_mode: 'debe_haber', amount_col: 'Importe', debe_col: 'D', haber_col: 'H' });
    assert.deepEqual(dh, { date_col: 'F', concept_col: null, ref_col: 'Nro', amount_mode: 'debe_haber', amount_col: null, debe_col: 'D', haber_col: 'H' });
    assert.equal(buildMapping({}, { amount_mode: 'otro' }).amount_mode, 'single');
  });

  test('accepted file types', () => {
    for (const name of ['a.xlsx', 'B.XLSM', 'c.xls', 'd.xlsb', 'extracto.PDF', 'e.ods', 'datos.csv', 'notas.TXT',
      'mov.tsv', 'banco.htm', 'banco.html', 'excel2003.xml']) assert.equal(isAcceptedFile(name), true, name);
    for (const name of ['foto.jpg', 'carta.docx', 'xlsx', '']) assert.equal(isAcceptedFile(name), false, name);
  });
});
