// The sample pair from start to finish, as an accountant would work it:
// load, reconcile automatically, match the lot deposit by hand, try a match
// that cannot be, undo, filter, download, change the columns, clear.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';

import { startApp, stopApp } from './lib/app.mjs';
import { screenshot } from './lib/browser.mjs';
import { messageOf, confirm, field, fields, row, rowInfo, shownRows, groupIds, setFilter, search, footer, waitIdle } from './lib/page.mjs';

describe('sample workflow', () => {
  let server;
  let browser;
  let page;

  before(async () => {
    ({ server, browser, page } = await startApp());
  });

  after(() => stopApp({ server, browser }));

  test('an empty start shows both drop zones and offers only what can act', async () => {
    assert.equal(await page.isVisible('#win-1 [data-role=dropzone]'), true);
    assert.equal(await page.isVisible('#win-2 [data-role=dropzone]'), true);
    assert.equal((await page.textContent('#win-1 .win-file')).trim(), 'Sin archivo');
    assert.equal(await page.isDisabled('#btn-auto'), true);
    assert.equal(await page.isDisabled('#btn-manual'), true);

    // With nothing loaded there is nothing to export or to clear: those
    // buttons wait for data instead of answering with an error.
    for (const sel of ['#btn-report', '#win-1 [data-role=export]', '#win-2 [data-role=export]', '#btn-clear', '#btn-reset']) {
      assert.equal(await page.isDisabled(sel), true, sel);
    }
    assert.equal(await page.isEnabled('#btn-sample'), true);
    await screenshot(page, '01-inicio-vacio');
  });

  test('loading the samples fills both windows and the summary', async () => {
    const msg = await messageOf(page, () => page.click('#btn-sample'));
    assert.deepEqual(msg, { text: 'Archivos de ejemplo cargados con éxito.', kind: 'success' });
    assert.deepEqual(await fields(page, [
      'total_records_1', 'total_records_2', 'total_amount_1', 'total_amount_2',
      'gross_difference', 'pending_difference', 'percentage_matched_1', 'percentage_matched_2', 'total_groups',
    ]), {
      total_records_1: '13', total_records_2: '11',
      total_amount_1: '$ 2.518.250,75', total_amount_2: '$ 2.431.690,75',
      gross_difference: '$ 86.560,00', pending_difference: '$ 86.560,00',
      percentage_matched_1: '0,0 %', percentage_matched_2: '0,0 %', total_groups: '0',
    });
    assert.equal(await footer(page, 1), '13 movimientos');
    assert.equal(await footer(page, 2), '11 movimientos');
    assert.equal((await page.textContent('#win-1 [data-count=all]')).trim(), '13');
    assert.equal((await page.textContent('#win-1 .win-file')).trim(), 'Mayor_Contable_Ejemplo.xlsx');
    assert.equal(await page.isVisible('#win-1 [data-role=dropzone]'), false);

    const a1 = await rowInfo(page, 1, 'A1_1');
    assert.deepEqual([a1.date, a1.amount, a1.status, a1.match], ['02/09/2025', '$ 450.000,00', 'Pendiente', '']);
    assert.equal((await rowInfo(page, 1, 'A1_2')).amount, '($ 125.000,00)');
    assert.equal((await rowInfo(page, 2, 'A2_11')).amount, '($ 15.600,00)');
    assert.equal((await shownRows(page, 2)).length, 11);
  });

  test('automatic reconciliation with the defaults creates 8 groups', async () => {
    assert.equal(await page.inputValue('#tolerance'), '3');
    assert.equal(await page.isChecked('#match-by-ref'), true);
    await page.fill('#tolerance', '-2');
    const bad = await messageOf(page, () => page.click('#btn-auto'));
    assert.deepEqual(bad, { text: 'La tolerancia debe ser un número entero de días, cero o mayor.', kind: 'error' });
    assert.equal(await field(page, 'total_groups'), '0', 'nothing was sent');
    await page.fill('#tolerance', '3');
    const msg = await messageOf(page, () => page.click('#btn-auto'));
    assert.deepEqual(msg, { text: 'Conciliación automática ejecutada: se crearon 8 grupos de cruce.', kind: 'success' });
    assert.deepEqual(await fields(page, [
      'matched_records_1', 'matched_records_2', 'matched_amount_1', 'matched_amount_2',
      'percentage_matched_1', 'percentage_matched_2', 'pending_records_1', 'pending_records_2',
      'pending_amount_1', 'pending_amount_2', 'total_groups',
    ]), {
      matched_records_1: '8', matched_records_2: '8',
      matched_amount_1: '$ 1.907.750,75', matched_amount_2: '$ 1.907.750,75',
      percentage_matched_1: '75,8 %', percentage_matched_2: '78,5 %',
      pending_records_1: '5', pending_records_2: '3',
      pending_amount_1: '$ 610.500,00', pending_amount_2: '$ 523.940,00',
      total_groups: '8',
    });
    assert.equal(await page.getAttribute('#sum-1 .meter', 'aria-valuenow'), '75.8');
    assert.deepEqual(await groupIds(page), ['M-0001', 'M-0002', 'M-0003', 'M-0004', 'M-0005', 'M-0006', 'M-0007', 'M-0008']);
    assert.equal((await page.textContent('#groups-count')).trim(), '(8)');
    const first = (await page.textContent('#groups-list .group-row[data-group="M-0001"]')).replace(/\s+/g, ' ');
    assert.match(first, /Coincidencia por Importe \(\$450,000\.00\) \(misma fecha\)/);
    assert.match(first, /A1_1 ↔ A2_1/);
    assert.match(first, /\$ 450\.000,00 \/ \$ 450\.000,00/);
    const a11 = await rowInfo(page, 1, 'A1_1');
    assert.deepEqual([a11.status, a11.match], ['Conciliado', 'M-0001']);
    assert.equal((await rowInfo(page, 1, 'A1_5')).status, 'Pendiente');
    assert.equal((await page.textContent('#win-1 [data-count=matched]')).trim(), '8');
    await screenshot(page, '02-conciliacion-automatica');
  });

  test('the page\'s binary reading of a window gives the same records as the JSON form', async () => {
    const same = await page.evaluate(async () => {
      const { decodeRecordsBinary } = await import('/static/js/records-binary.js');
      const { recordsFromColumns } = await import('/static/js/store.js');
      const out = [];
      for (const n of [1, 2]) {
        const json = await (await fetch(`/api/records?file_num=${n}`)).json();
        const bin = decodeRecordsBinary(await (await fetch(`/api/records?file_num=${n}&form=binary`)).arrayBuffer());
        const a = recordsFromColumns(json.columns);
        const b = recordsFromColumns(bin.columns);
        out.push({ n, count: b.length, equal: JSON.stringify(a) === JSON.stringify(b), sameFile: bin.filename === json.filename });
      }
      return out;
    });
    assert.deepEqual(same, [{ n: 1, count: 13, equal: true, sameFile: true }, { n: 2, count: 11, equal: true, sameFile: true }]);
  });

  test('manual 3-to-1 match of the lot deposit, with live totals and the button enabled only with both sides', async () => {
    assert.equal(await page.isDisabled('#btn-manual'), true);
    await row(page, 1, 'A1_5').click();
    await row(page, 1, 'A1_7').click({ modifiers: ['Shift'] });
    assert.deepEqual((await shownRows(page, 1)).filter((r) => r.selected).map((r) => r.id), ['A1_5', 'A1_6', 'A1_7']);
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 500.000,00 (3)');
    assert.equal(await page.isDisabled('#btn-manual'), true, 'one side only');
    await row(page, 2, 'A2_5').click();
    assert.equal((await page.textContent('#sel-total-2')).trim(), '$ 500.000,00 (1)');
    assert.equal((await page.textContent('#sel-diff')).trim(), '$ 0,00');
    assert.equal(await page.getAttribute('#sel-diff', 'class'), 'is-ok');
    assert.equal(await page.isDisabled('#btn-manual'), false);
    await screenshot(page, '03-seleccion-manual');

    const msg = await messageOf(page, () => page.click('#btn-manual'));
    assert.deepEqual(msg, { text: 'Partidas conciliadas exitosamente con identificador M-0009.', kind: 'success' });
    assert.deepEqual(await fields(page, [
      'matched_records_1', 'matched_records_2', 'percentage_matched_1', 'percentage_matched_2',
      'pending_amount_1', 'pending_amount_2', 'total_groups',
    ]), {
      matched_records_1: '11', matched_records_2: '9', percentage_matched_1: '95,6 %', percentage_matched_2: '99,0 %',
      pending_amount_1: '$ 110.500,00', pending_amount_2: '$ 23.940,00', total_groups: '9',
    });
    assert.equal((await groupIds(page)).at(-1), 'M-0009');
    const group = (await page.textContent('#groups-list .group-row[data-group="M-0009"]')).replace(/\s+/g, ' ');
    assert.match(group, /Conciliación manual \(3 a 1 partidas\)/);
    assert.match(group, /A1_5, A1_6, A1_7 ↔ A2_5/);
    for (const id of ['A1_5', 'A1_6', 'A1_7']) {
      const r = await rowInfo(page, 1, id);
      assert.deepEqual([r.status, r.match, r.selected, r.highlight], ['Conciliado', 'M-0009', false, true], id);
    }
    assert.equal((await rowInfo(page, 2, 'A2_5')).match, 'M-0009');
    assert.equal(await page.isDisabled('#btn-manual'), true, 'selections are cleared after a match');
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 0,00 (0)');
  });

  test('a selection whose totals differ cannot be sent, and the bar says why; selected by keyboard', async () => {
    await row(page, 1, 'A1_12').click();
    await page.focus('#grid-2');
    await page.keyboard.press('End');
    await page.keyboard.press('Space');
    assert.equal((await rowInfo(page, 2, 'A2_11')).selected, true);
    assert.equal((await page.textContent('#sel-diff')).trim(), '$ 82.400,00');
    assert.equal(await page.getAttribute('#sel-diff', 'class'), 'is-bad');
    assert.equal(await page.isDisabled('#btn-manual'), true, 'nothing to send while the totals differ');
    assert.equal((await page.textContent('#sel-hint')).trim(), 'Los totales difieren en $ 82.400,00: deben coincidir para conciliar.');
    // Both are payments: the nets carry the sign, the compared totals do not.
    assert.equal((await page.textContent('#sel-net-1')).trim(), 'neto −$ 98.000,00');
    assert.equal((await page.textContent('#sel-net-2')).trim(), 'neto −$ 15.600,00');
    assert.equal(await page.isVisible('#sel-warn'), false);
    assert.equal(await field(page, 'total_groups'), '9');
    // Escape and the clear button drop the selection.
    await page.focus('#grid-2');
    await page.keyboard.press('Escape');
    assert.equal((await rowInfo(page, 2, 'A2_11')).selected, false);
    assert.equal((await page.textContent('#sel-hint')).trim(), 'Falta seleccionar en la Ventana 2.');
    await page.click('#btn-clear-sel');
    assert.equal((await rowInfo(page, 1, 'A1_12')).selected, false);
    assert.equal(await page.isDisabled('#btn-manual'), true);
  });

  test('keyboard ranges: Shift+Arrow extends from the cursor over pending rows only', async () => {
    await page.focus('#grid-1');
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+ArrowUp');
    await page.keyboard.press('Shift+ArrowUp');
    // A1_11 is reconciled: the range passes over it.
    assert.deepEqual((await shownRows(page, 1)).filter((r) => r.selected).map((r) => r.id), ['A1_12', 'A1_13']);
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 110.500,00 (2)');
    await page.keyboard.press('Escape');
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 0,00 (0)');
    await page.keyboard.press('Home');
    await page.keyboard.press('Shift+ArrowDown');
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 0,00 (0)', 'reconciled rows are not picked');
    await page.keyboard.press('Control+a');
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 110.500,00 (2)', 'all visible pending rows');
    await page.click('#win-1 [data-role=clear-selection]');
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 0,00 (0)');
  });

  test('a group highlights its records, and a reconciled record shows its group without being selected', async () => {
    await page.click('#groups-list .group-row[data-group="M-0002"] .group-pick');
    assert.deepEqual((await shownRows(page, 1)).filter((r) => r.highlight).map((r) => r.id), ['A1_2']);
    assert.deepEqual((await shownRows(page, 2)).filter((r) => r.highlight).map((r) => r.id), ['A2_2']);
    assert.equal(await page.getAttribute('#groups-list .group-row[data-group="M-0002"] .group-pick', 'aria-pressed'), 'true');
    assert.equal((await page.textContent('#gf-id')).trim(), 'M-0002');

    await row(page, 2, 'A2_7').click();
    assert.equal(await page.getAttribute('#groups-list .group-row[data-group="M-0006"] .group-pick', 'aria-pressed'), 'true');
    assert.deepEqual((await shownRows(page, 1)).filter((r) => r.highlight).map((r) => r.id), ['A1_9']);
    assert.equal((await rowInfo(page, 2, 'A2_7')).selected, false, 'a reconciled row is not picked for a new match');
    assert.equal(await page.isDisabled('#btn-clear-sel'), true);
    assert.equal((await page.textContent('#gf-id')).trim(), 'M-0006');
    assert.match(await page.textContent('#gf-text'), /A1_9 ↔ A2_7/);
    assert.equal(await page.isEnabled('#gf-undo'), true);
    // Space on a reconciled row does the same from the keyboard.
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Space');
    assert.equal((await page.textContent('#gf-id')).trim(), 'M-0005');
    assert.equal((await rowInfo(page, 2, 'A2_6')).selected, false);
    await page.click('#gf-close');
    assert.equal(await page.isVisible('#gf-id'), false);
    assert.deepEqual((await shownRows(page, 1)).filter((r) => r.highlight), []);
  });

  test('a reconciled row is undone in one click from the highlighted group', async () => {
    await row(page, 1, 'A1_9').click();
    assert.equal((await page.textContent('#gf-id')).trim(), 'M-0006');
    const msg = await messageOf(page, () => page.click('#gf-undo'));
    assert.deepEqual(msg, { text: 'Grupo M-0006 desvinculado.', kind: 'success' });
    assert.equal((await rowInfo(page, 1, 'A1_9')).status, 'Pendiente');
    assert.equal((await rowInfo(page, 2, 'A2_7')).status, 'Pendiente');
    assert.equal(await page.isVisible('#gf-id'), false);
    // Now pending, the same pair can be matched again by hand.
    await row(page, 1, 'A1_9').click();
    await row(page, 2, 'A2_7').click();
    const again = await messageOf(page, () => page.click('#btn-manual'));
    assert.deepEqual(again, { text: 'Partidas conciliadas exitosamente con identificador M-0010.', kind: 'success' });
    assert.equal((await page.textContent('#groups-count')).trim(), '(9)');
    assert.equal(await field(page, 'total_groups'), '9');
    await page.click('#gf-close');
  });

  test('undoing a group returns its records to pending and keeps the others in order', async () => {
    const msg = await messageOf(page, () => page.click('[data-undo="M-0002"]'));
    assert.deepEqual(msg, { text: 'Grupo M-0002 desvinculado.', kind: 'success' });
    const ids = await groupIds(page);
    assert.deepEqual(ids, ['M-0001', 'M-0003', 'M-0004', 'M-0005', 'M-0007', 'M-0008', 'M-0009', 'M-0010']);
    assert.equal((await page.textContent('#groups-count')).trim(), '(8)');
    assert.deepEqual(await fields(page, ['total_groups', 'matched_records_1', 'percentage_matched_1', 'percentage_matched_2']), {
      total_groups: '8', matched_records_1: '10', percentage_matched_1: '90,6 %', percentage_matched_2: '93,9 %',
    });
    const a12 = await rowInfo(page, 1, 'A1_2');
    assert.deepEqual([a12.status, a12.match], ['Pendiente', '']);
    assert.equal((await rowInfo(page, 2, 'A2_2')).status, 'Pendiente');
  });

  test('status filter, search and column sort', async () => {
    await setFilter(page, 1, 'pending');
    assert.deepEqual((await shownRows(page, 1)).map((r) => r.id).sort(), ['A1_12', 'A1_13', 'A1_2']);
    assert.equal(await footer(page, 1), 'Mostrando 3 de 13');
    await setFilter(page, 1, 'matched');
    assert.equal((await shownRows(page, 1)).length, 10);
    await setFilter(page, 1, 'all');
    await search(page, 1, 'honorarios');
    assert.deepEqual((await shownRows(page, 1)).map((r) => r.id), ['A1_8']);
    await search(page, 1, 'deposito lote');
    assert.deepEqual((await shownRows(page, 1)).map((r) => r.id), ['A1_5', 'A1_6', 'A1_7']);
    await search(page, 1, '');
    await page.click('#grid-1 .sort-btn[data-sort=amount]');
    const sorted = await shownRows(page, 1);
    assert.equal(sorted[0].id, 'A1_9');
    assert.equal(sorted[0].amount, '($ 620.000,00)');
    assert.equal(sorted.at(-1).id, 'A1_1');
    assert.equal(await page.getAttribute('#grid-1 [role=columnheader]:has(.sort-btn[data-sort=amount])', 'aria-sort'), 'ascending');
    await page.click('#grid-1 .sort-btn[data-sort=amount]');
    assert.equal((await shownRows(page, 1))[0].id, 'A1_1');
    // The column headers sort from the keyboard too.
    await page.focus('#grid-1 .sort-btn[data-sort=amount]');
    await page.keyboard.press('Enter');
    assert.equal((await shownRows(page, 1))[0].id, 'A1_1');
    assert.equal((await shownRows(page, 1))[1].id, 'A1_2');
  });

  test('the report and both window exports download as XLSX files', async () => {
    const cases = [
      ['#btn-report', 'Conciliacion_Contable_Bancaria.xlsx'],
      ['#win-1 [data-role=export]', 'Mayor_Contable_Ejemplo_Exportado.xlsx'],
      ['#win-2 [data-role=export]', 'Extracto_Bancario_Ejemplo_Exportado.xlsx'],
    ];
    for (const [selector, name] of cases) {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
      assert.equal(download.suggestedFilename(), name);
      const file = await download.path();
      const bytes = fs.readFileSync(file);
      assert.ok(bytes.length > 1000, `${name} has ${bytes.length} bytes`);
      assert.equal(bytes.subarray(0, 2).toString('latin1'), 'PK', name);
      await waitIdle(page);
      assert.match(await page.textContent('#toast-text'), new RegExp(name.replace(/\./g, '\\.')));
    }
  });

  test('undo all asks first, then returns every record to pending', async () => {
    await page.click('#btn-reset');
    await page.waitForSelector('#confirm-dialog[open]');
    await page.click('#confirm-cancel');
    assert.equal(await field(page, 'total_groups'), '8');
    const msg = await messageOf(page, async () => { await page.click('#btn-reset'); await confirm(page); });
    assert.deepEqual(msg, { text: 'Todas las conciliaciones fueron deshechas.', kind: 'success' });
    assert.equal(await field(page, 'total_groups'), '0');
    assert.deepEqual(await groupIds(page), []);
    assert.equal(await page.isVisible('#groups-empty'), true);
    assert.equal(await page.isDisabled('#btn-reset'), true);
  });

  test('signed figures: each window\'s balance, the net of a selection and a warning when it mixes directions', async () => {
    // Money in minus money out of the whole file; the totals above stay absolute.
    assert.equal(await field(page, 'balance_1'), '+$ 392.149,25');
    assert.equal(await field(page, 'balance_2'), '+$ 478.709,25');
    assert.equal(await field(page, 'total_amount_1'), '$ 2.518.250,75');
    assert.equal(await page.getAttribute('#sum-1 .sum-row.bal', 'title'), 'Ingresos $ 1.455.200,00 − egresos $ 1.063.050,75');
    // A collection and a payment picked together.
    await row(page, 1, 'A1_1').click();
    await row(page, 1, 'A1_2').click();
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 575.000,00 (2)');
    assert.equal((await page.textContent('#sel-net-1')).trim(), 'neto +$ 325.000,00');
    assert.equal(await page.isVisible('#sel-warn'), true);
    assert.equal((await page.textContent('#sel-warn')).trim(),
      'Direcciones mezcladas: la Ventana 1 suma 1 ingreso ($ 450.000,00) y 1 egreso ($ 125.000,00). Con «Respetar el sentido» se comparan los netos.');
    await row(page, 1, 'A1_2').click();
    assert.equal(await page.isVisible('#sel-warn'), false, 'one direction again');
    assert.equal((await page.textContent('#sel-net-1')).trim(), 'neto +$ 450.000,00');
    await page.click('#btn-clear-sel');
    assert.equal((await page.textContent('#sel-net-1')).trim(), 'neto $ 0,00');
  });

  test('mapping the voucher columns makes the reference pass pair the same movements', async () => {
    await page.click('#win-1 [data-role=toggle-mapping]');
    assert.equal(await page.isVisible('#mapping-1'), true);
    assert.equal(await page.inputValue('#map-1-ref_col'), 'Asiento');
    assert.equal(await page.inputValue('#map-1-amount_mode'), 'debe_haber');
    assert.equal(await page.inputValue('#map-1-debe_col'), 'Debe');
    assert.equal(await page.isDisabled('#win-1 [data-role=apply-mapping]'), true);
    await page.selectOption('#map-1-ref_col', 'Nro_Comprobante');
    assert.equal(await page.isDisabled('#win-1 [data-role=apply-mapping]'), false);
    await screenshot(page, '04-columnas');
    const m1 = await messageOf(page, () => page.click('#win-1 [data-role=apply-mapping]'));
    assert.deepEqual(m1, { text: 'Ventana 1: 13 movimientos por $ 2.518.250,75.', kind: 'success' });
    assert.equal(await page.inputValue('#map-1-ref_col'), 'Nro_Comprobante');
    assert.equal(await page.isDisabled('#win-1 [data-role=apply-mapping]'), true);
    await row(page, 1, 'A1_3').click();   // any later redraw of the controls keeps it disabled
    assert.equal(await page.isDisabled('#win-1 [data-role=apply-mapping]'), true);
    await page.click('#btn-clear-sel');
    assert.equal((await page.textContent(`#grid-1 .grid-row[data-id="A1_1"] .c-ref`)).trim(), 'REC-901');

    await page.click('#win-2 [data-role=toggle-mapping]');
    assert.equal(await page.inputValue('#map-2-ref_col'), '');
    assert.equal(await page.inputValue('#map-2-amount_col'), 'Importe');
    await page.selectOption('#map-2-ref_col', 'Referencia_Bancaria');
    const m2 = await messageOf(page, () => page.click('#win-2 [data-role=apply-mapping]'));
    assert.equal(m2.kind, 'success');
    assert.match(m2.text, /^Ventana 2: 11 movimientos/);

    const auto = await messageOf(page, () => page.click('#btn-auto'));
    assert.equal(auto.text, 'Conciliación automática ejecutada: se crearon 8 grupos de cruce.');
    const first = (await page.textContent('#groups-list .group-row[data-group="M-0001"] .group-reason')).trim();
    assert.equal(first, 'Coincidencia exacta por N° Comprobante/Cheque (REC-901) e Importe');
  });

  test('a mapping change after matching asks first, since it undoes the matches', async () => {
    await page.selectOption('#map-2-ref_col', '');
    await page.click('#win-2 [data-role=apply-mapping]');
    await page.waitForSelector('#confirm-dialog[open]');
    await page.click('#confirm-cancel');
    await waitIdle(page);
    // The dialog's close event comes a moment after the click.
    await page.waitForFunction(() => document.querySelector('#map-2-ref_col').value !== '', null, { timeout: 5000 }).catch(() => {});
    assert.equal(await field(page, 'total_groups'), '8');
    assert.equal(await page.inputValue('#map-2-ref_col'), 'Referencia_Bancaria', 'the editor shows the mapping in use again');
  });

  test('clearing everything asks first and empties both windows', async () => {
    await page.click('#btn-clear');
    await page.waitForSelector('#confirm-dialog[open]');
    await page.keyboard.press('Escape');
    assert.equal(await field(page, 'total_records_1'), '13');
    const msg = await messageOf(page, async () => { await page.click('#btn-clear'); await confirm(page); });
    assert.deepEqual(msg, { text: 'Todas las grillas y datos han sido limpiados.', kind: 'success' });
    assert.deepEqual(await fields(page, ['total_records_1', 'total_records_2', 'total_groups']), {
      total_records_1: '0', total_records_2: '0', total_groups: '0',
    });
    assert.equal(await page.isVisible('#win-1 [data-role=dropzone]'), true);
    assert.equal(await page.isVisible('#win-1 [data-role=config]'), false);
    // Nothing to export any more: the downloads wait for data.
    assert.equal(await page.isDisabled('#win-1 [data-role=export]'), true);
    assert.equal(await page.isDisabled('#btn-report'), true);
    assert.deepEqual(browser.problems, []);
  });
});
