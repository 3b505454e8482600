// Suggested matches on a generated month: the automatic passes with their
// precision options, the "Sugerencias" panel, selecting a suggestion,
// accepting the unique ones (never an ambiguous one) with the list, its
// count and the summary following, suggestions that lose their records
// leaving the list, and a signed group matched by hand.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startApp, stopApp } from './lib/app.mjs';
import { screenshot } from './lib/browser.mjs';
import { messageOf, field } from './lib/page.mjs';
import { generatedMonth } from './lib/month.mjs';
import { liveSuggestions, groupByKind, suggestionKey, matchRequest } from '../../static/js/suggestions.js';

describe('suggestion helpers', () => {
  const s = (id, kind, ids1, ids2) => ({ id, kind, selected_ids_1: ids1, selected_ids_2: ids2 });
  test('dismissed ones (by their lists) and those whose records got reconciled are left out', () => {
    const all = [s('S-0001', 'combinacion', ['A1_1'], ['A2_1', 'A2_2']), s('S-0002', 'combinacion', ['A1_2'], ['A2_3']),
      s('S-0003', 'cargos_del_mes', ['A1_3'], ['A2_4'])];
    const pending = (n, id) => !(n === 2 && id === 'A2_3');
    assert.deepEqual(liveSuggestions(all, new Set([suggestionKey(all[2])]), pending).map((x) => x.id), ['S-0001']);
    // A new search numbers them anew: a dismissed one stays dismissed.
    const again = [s('S-0007', 'cargos_del_mes', ['A1_3'], ['A2_4'])];
    assert.deepEqual(liveSuggestions(again, new Set([suggestionKey(all[2])]), () => true), []);
    const window1 = (n, id) => !(n === 1 && id === 'A1_1');
    assert.deepEqual(liveSuggestions(all, new Set(), window1).map((x) => x.id), ['S-0002', 'S-0003']);
    assert.deepEqual([...groupByKind(all).keys()], ['combinacion', 'cargos_del_mes']);
    assert.deepEqual(groupByKind(all).get('combinacion').map((x) => x.id), ['S-0001', 'S-0002']);
  });
  test('a signed group is accepted by the signed rule, the others by the absolute one', () => {
    assert.equal(matchRequest(s('S-1', 'grupo_con_signo', ['A1_1', 'A1_2'], ['A2_1'])).respect_sign, true);
    assert.equal('respect_sign' in matchRequest(s('S-2', 'combinacion', ['A1_1', 'A1_2'], ['A2_1'])), false);
  });
});

describe('suggested matches in the page', () => {
  let server;
  let browser;
  let page;
  let dir;
  const month = generatedMonth();
  const uniqueCount = month.expected.combinations + month.expected.signed;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'conciliador-sug-'));
    fs.writeFileSync(path.join(dir, 'mayor.xlsx'), month.ledger);
    fs.writeFileSync(path.join(dir, 'extracto.xlsx'), month.bank);
    ({ server, browser, page } = await startApp());
  });

  after(() => stopApp({ server, browser, dir }));

  const listed = () => page.$$eval('#suggestions .sug-item', (els) => els.map((e) => ({
    id: e.dataset.id, unique: e.classList.contains('is-unique'), text: e.querySelector('.sug-text').textContent })));

  test('the precision options are on by default and remembered', async () => {
    for (const id of ['#respect-sign', '#date-window-only', '#charges-first', '#round-guard']) {
      assert.equal(await page.isChecked(id), true, id);
    }
    await page.uncheck('#date-window-only');
    await page.uncheck('#round-guard');
    await page.reload();
    await page.waitForSelector('#sum-1 [data-field=total_records_1]');
    assert.equal(await page.isChecked('#date-window-only'), false, 'the choice survives a reload');
    assert.equal(await page.isChecked('#round-guard'), false, 'the choice survives a reload');
    assert.equal(await page.isChecked('#respect-sign'), true);
    await page.check('#date-window-only');
    await page.check('#round-guard');
  });

  test('load the month, reconcile automatically with the options: the month\'s charges first', async () => {
    let msg = await messageOf(page, () => page.setInputFiles('#file-1', path.join(dir, 'mayor.xlsx')));
    assert.equal(msg.kind, 'success', msg.text);
    msg = await messageOf(page, () => page.setInputFiles('#file-2', path.join(dir, 'extracto.xlsx')));
    assert.equal(msg.kind, 'success', msg.text);
    assert.equal(await field(page, 'total_records_1'), String(month.ledgerRows));

    const sent = [];
    page.on('request', (r) => { if (r.url().endsWith('/api/auto_reconcile')) sent.push(JSON.parse(r.postData() || '{}')); });
    msg = await messageOf(page, () => page.click('#btn-auto'));
    const groups = 8 + month.expected.monthly;
    assert.equal(msg.text, `Conciliación automática ejecutada: se crearon ${groups} grupos de cruce.`);
    assert.equal(sent.length, 1);
    for (const key of ['respect_sign', 'date_window_only', 'charges_first', 'round_guard']) assert.equal(sent[0][key], true, key);
    assert.equal(await field(page, 'total_groups'), String(groups));
  });

  test('suggestions by kind; "Aceptar las N únicas" takes exactly those and leaves the ambiguous ones', async () => {
    const msg = await messageOf(page, () => page.click('#suggestions [data-role=run]'));
    assert.equal(msg.kind, 'success', msg.text);
    const kinds = await page.$$eval('#suggestions .sug-kind', (hs) => hs.map((h) => h.textContent));
    assert.deepEqual(kinds, [`Combinaciones (${month.expected.combinations + month.expected.ambiguous})`,
      `Grupos con signo (${month.expected.signed})`]);
    const before = await listed();
    assert.equal(before.filter((x) => x.unique).length, uniqueCount);
    assert.equal(await page.textContent('#suggestions [data-role=accept-unique]'), `Aceptar las ${uniqueCount} únicas`);
    const signed = before.find((x) => /con su signo/.test(x.text));
    assert.match(signed.text, /^Los 2 movimientos del mayor con la referencia «L-55501» del 16\/09 suman, con su signo, \$ 964,50/);
    const status = await page.textContent('#suggestions [data-role=status]');
    assert.match(status, /El Debe del mayor va con los créditos del extracto\./);

    // Choosing one selects its rows in both windows: equal totals, no difference.
    await page.click('#suggestions .sug-item .sug-text');
    const total = await page.textContent('#suggestions .sug-item .sug-total');
    assert.ok((await page.textContent('#sel-total-1')).startsWith(total), 'window 1 selection total');
    assert.ok((await page.textContent('#sel-total-2')).startsWith(total), 'window 2 selection total');
    assert.equal((await page.textContent('#sel-diff')).trim(), '$ 0,00');
    await screenshot(page, '30-sugerencias');

    const sentMatches = [];
    const onRequest = (r) => { if (r.url().endsWith('/api/manual_match')) sentMatches.push(JSON.parse(r.postData() || '{}')); };
    page.on('request', onRequest);
    const groupsBefore = Number(await field(page, 'total_groups'));
    const accepted = await messageOf(page, () => page.click('#suggestions [data-role=accept-unique]'));
    page.off('request', onRequest);
    assert.equal(accepted.text, `Sugerencias aceptadas: ${uniqueCount}.`);
    assert.equal(sentMatches.length, uniqueCount, 'one request per unique suggestion, no more');
    assert.equal(sentMatches.filter((b) => b.respect_sign === true).length, month.expected.signed);
    assert.equal(await field(page, 'total_groups'), String(groupsBefore + uniqueCount));
    // The list and the count are those of what is left: the two ambiguous ones.
    const after = await listed();
    assert.equal(after.length, month.expected.ambiguous);
    assert.ok(after.every((x) => !x.unique), 'none of those left is unique');
    assert.equal(await page.textContent('#suggestions [data-role=count]'), `(${month.expected.ambiguous})`);
    assert.equal(await page.isDisabled('#suggestions [data-role=accept-unique]'), true);
    assert.equal(await page.textContent('#suggestions [data-role=accept-unique]'), 'Aceptar las únicas');
    assert.equal(await field(page, 'pending_records_1'), '5', 'the four cheques of the ambiguous deposit and the one not presented');
    assert.equal(await field(page, 'pending_records_2'), '2', 'the ambiguous deposit and the credit not yet booked');
    await screenshot(page, '31-sugerencias-aceptadas');
  });

  test('accepting one of two alternatives refreshes the list: the other loses its record and leaves', async () => {
    const [first] = await listed();
    await messageOf(page, () => page.click(`#suggestions .sug-item[data-id="${first.id}"] [data-do=accept]`));
    assert.deepEqual(await listed(), []);
    assert.equal(await page.textContent('#suggestions [data-role=count]'), '(0)');
    assert.equal(await field(page, 'pending_records_1'), '3');
    assert.equal(await field(page, 'pending_records_2'), '1');
  });

  test('a suggestion whose records are reconciled by hand meanwhile leaves the list', async () => {
    await messageOf(page, () => page.click('#btn-reset').then(() => page.click('#confirm-ok')));
    await messageOf(page, () => page.click('#btn-auto'));
    await messageOf(page, () => page.click('#suggestions [data-role=run]'));
    const before = await listed();
    const ambiguous = before.filter((x) => !x.unique);
    assert.equal(ambiguous.length, month.expected.ambiguous);
    // Select one alternative's rows and match them with the selection bar.
    await page.click(`#suggestions .sug-item[data-id="${ambiguous[0].id}"] .sug-text`);
    await messageOf(page, () => page.click('#btn-manual'));
    const ids = (await listed()).map((x) => x.id);
    assert.ok(!ids.includes(ambiguous[0].id), 'the one matched by hand');
    assert.ok(!ids.includes(ambiguous[1].id), 'the alternative whose bank record was taken');
    assert.equal(ids.length, before.length - 2);
    assert.equal(await page.textContent('#suggestions [data-role=count]'), `(${before.length - 2})`);
  });

  test('a signed group matched by hand with «Respetar el sentido»', async () => {
    const signed = (await listed()).find((x) => /con su signo/.test(x.text));
    await page.click(`#suggestions .sug-item[data-id="${signed.id}"] .sug-text`);
    assert.match(await page.textContent('#sel-warn'), /Con «Respetar el sentido» se comparan los netos\./);
    assert.equal((await page.textContent('#sel-hint')).trim(), 'Los netos coinciden.');
    const msg = await messageOf(page, () => page.click('#btn-manual'));
    assert.equal(msg.kind, 'success', msg.text);
    assert.ok(!(await listed()).some((x) => x.id === signed.id));
  });

  test('a suggestion dismissed leaves the list and stays out after a new search', async () => {
    const before = await page.$$eval('#suggestions .sug-item', (els) => els.length);
    assert.ok(before > 0);
    await page.click('#suggestions .sug-item [data-do=dismiss]');
    assert.equal(await page.$$eval('#suggestions .sug-item', (els) => els.length), before - 1);
    await messageOf(page, () => page.click('#suggestions [data-role=run]'));
    assert.equal(await page.$$eval('#suggestions .sug-item', (els) => els.length), before - 1);
  });
});

describe('the reference column by evidence', () => {
  let server;
  let browser;
  let page;

  before(async () => { ({ server, browser, page } = await startApp()); });
  after(() => stopApp({ server, browser }));

  const offers = () => page.$$eval('#suggestions .sug-offer .sug-text', (ps) => ps.map((p) => p.textContent));

  test('the sample pair: each window\'s numbered column offered in turn, taken in one click', async () => {
    await messageOf(page, () => page.click('#btn-sample'));
    await messageOf(page, () => page.click('#suggestions [data-role=run]'));
    assert.deepEqual(await offers(), [
      'Ventana 1: La columna Nro_Comprobante comparte 8 números con el extracto; ¿usarla como referencia?',
      'Ventana 2: La columna Referencia_Bancaria comparte 5 números con el mayor; ¿usarla como referencia?',
    ]);
    let msg = await messageOf(page, () => page.click('#suggestions [data-offer="0"]'));
    assert.match(msg.text, /^Ventana 1: referencia en la columna Nro_Comprobante\./);
    // With the ledger's cheque numbers, the bank's column shares all eight.
    await page.waitForFunction(() => document.querySelectorAll('#suggestions .sug-offer').length === 1);
    assert.deepEqual(await offers(),
      ['Ventana 2: La columna Referencia_Bancaria comparte 8 números con el mayor; ¿usarla como referencia?']);
    msg = await messageOf(page, () => page.click('#suggestions [data-offer="0"]'));
    assert.match(msg.text, /^Ventana 2: referencia en la columna Referencia_Bancaria\./);
    await page.waitForFunction(() => document.querySelectorAll('#suggestions .sug-offer').length === 0);
    msg = await messageOf(page, () => page.click('#btn-auto'));
    assert.equal(msg.text, 'Conciliación automática ejecutada: se crearon 8 grupos de cruce.');
    const reason = await page.evaluate(async () => (await (await fetch('/api/state')).json()).match_groups['M-0001'].reason);
    assert.equal(reason, 'Coincidencia exacta por N° Comprobante/Cheque (REC-901) e Importe');
  });
});
