// Suggested matches on a generated month: the automatic passes with their
// precision options, the "Sugerencias" panel, selecting a suggestion, and
// accepting every unique one with the summary following.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startApp, stopApp } from './lib/app.mjs';
import { screenshot } from './lib/browser.mjs';
import { messageOf, field } from './lib/page.mjs';
import { generatedMonth } from './lib/month.mjs';
import { liveSuggestions, groupByKind } from '../../static/js/suggestions.js';

describe('suggestion helpers', () => {
  const s = (id, kind, ids1, ids2) => ({ id, kind, selected_ids_1: ids1, selected_ids_2: ids2 });
  test('dismissed ones and those whose records got reconciled are left out', () => {
    const all = [s('S-0001', 'combinacion', ['A1_1'], ['A2_1', 'A2_2']), s('S-0002', 'combinacion', ['A1_2'], ['A2_3']),
      s('S-0003', 'cargos_del_mes', ['A1_3'], ['A2_4'])];
    const pending = (n, id) => !(n === 2 && id === 'A2_3');
    assert.deepEqual(liveSuggestions(all, new Set(['S-0003']), pending).map((x) => x.id), ['S-0001']);
    assert.deepEqual([...groupByKind(all).keys()], ['combinacion', 'cargos_del_mes']);
    assert.deepEqual(groupByKind(all).get('combinacion').map((x) => x.id), ['S-0001', 'S-0002']);
  });
});

describe('suggested matches in the page', () => {
  let server;
  let browser;
  let page;
  let dir;
  const month = generatedMonth();

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'conciliador-sug-'));
    fs.writeFileSync(path.join(dir, 'mayor.xlsx'), month.ledger);
    fs.writeFileSync(path.join(dir, 'extracto.xlsx'), month.bank);
    ({ server, browser, page } = await startApp());
  });

  after(() => stopApp({ server, browser, dir }));

  test('the precision options are on by default and remembered', async () => {
    assert.equal(await page.isChecked('#respect-sign'), true);
    assert.equal(await page.isChecked('#date-window-only'), true);
    await page.uncheck('#date-window-only');
    await page.reload();
    await page.waitForSelector('#sum-1 [data-field=total_records_1]');
    assert.equal(await page.isChecked('#date-window-only'), false, 'the choice survives a reload');
    assert.equal(await page.isChecked('#respect-sign'), true);
    await page.check('#date-window-only');
  });

  test('load the month, reconcile automatically with the options', async () => {
    let msg = await messageOf(page, () => page.setInputFiles('#file-1', path.join(dir, 'mayor.xlsx')));
    assert.equal(msg.kind, 'success', msg.text);
    msg = await messageOf(page, () => page.setInputFiles('#file-2', path.join(dir, 'extracto.xlsx')));
    assert.equal(msg.kind, 'success', msg.text);
    assert.equal(await field(page, 'total_records_1'), String(month.ledgerRows));

    const sent = [];
    page.on('request', (r) => { if (r.url().endsWith('/api/auto_reconcile')) sent.push(JSON.parse(r.postData() || '{}')); });
    msg = await messageOf(page, () => page.click('#btn-auto'));
    assert.match(msg.text, /^Conciliación automática ejecutada: se crearon 8 grupos de cruce\.$/);
    assert.equal(sent.length, 1);
    assert.equal(sent[0].respect_sign, true);
    assert.equal(sent[0].date_window_only, true);
    assert.equal(await field(page, 'total_groups'), '8');
  });

  test('suggestions by kind; accepting the unique ones updates the summary', async () => {
    const msg = await messageOf(page, () => page.click('#suggestions [data-role=run]'));
    assert.equal(msg.kind, 'success', msg.text);
    const kinds = await page.$$eval('#suggestions .sug-kind', (hs) => hs.map((h) => h.textContent));
    assert.deepEqual(kinds, [`Combinaciones (${month.expected.combinations})`, `Cargos del mes (${month.expected.monthly})`]);
    const unique = await page.$$eval('#suggestions .sug-item.is-unique', (els) => els.length);
    assert.equal(unique, month.expected.combinations + month.expected.monthly);
    const status = await page.textContent('#suggestions [data-role=status]');
    assert.match(status, /El Debe del mayor va con los créditos del extracto\./);
    const text = await page.textContent('#suggestions .sug-item .sug-text');
    assert.match(text, /^El crédito del extracto del \d\d\/09\/2025 por \$ [\d.]+,\d\d suma \d movimientos del mayor /);

    // Choosing one selects its rows in both windows: equal totals, no difference.
    await page.click('#suggestions .sug-item .sug-text');
    const total = await page.textContent('#suggestions .sug-item .sug-total');
    assert.ok((await page.textContent('#sel-total-1')).startsWith(total), 'window 1 selection total');
    assert.ok((await page.textContent('#sel-total-2')).startsWith(total), 'window 2 selection total');
    assert.equal((await page.textContent('#sel-diff')).trim(), '$ 0,00');
    await screenshot(page, '30-sugerencias');

    const pendingBefore = Number((await field(page, 'pending_records_2')).replace(/\./g, ''));
    const accepted = await messageOf(page, () => page.click('#suggestions [data-role=accept-unique]'));
    assert.equal(accepted.text, `Sugerencias aceptadas: ${unique}.`);
    assert.equal(await field(page, 'total_groups'), String(8 + unique));
    const pendingAfter = Number((await field(page, 'pending_records_2')).replace(/\./g, ''));
    assert.ok(pendingAfter < pendingBefore, `${pendingAfter} < ${pendingBefore}`);
    assert.equal(await field(page, 'pending_records_1'), '1', 'only the cheque not yet presented');
    assert.equal(await field(page, 'pending_records_2'), '1', 'only the credit not yet booked');
    assert.equal(await page.textContent('#suggestions [data-role=count]'), '(0)');
    await screenshot(page, '31-sugerencias-aceptadas');
  });

  test('a suggestion dismissed leaves the list', async () => {
    await messageOf(page, () => page.click('#btn-reset').then(() => page.click('#confirm-ok')));
    await messageOf(page, () => page.click('#btn-auto'));
    await messageOf(page, () => page.click('#suggestions [data-role=run]'));
    const before = await page.$$eval('#suggestions .sug-item', (els) => els.length);
    assert.ok(before > 0);
    await page.click('#suggestions .sug-item [data-do=dismiss]');
    assert.equal(await page.$$eval('#suggestions .sug-item', (els) => els.length), before - 1);
  });
});
