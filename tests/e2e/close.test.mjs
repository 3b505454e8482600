// The month close on the page: the sample reconciled, a commission matched
// with a difference through its dialog, the working paper closing to 0,00
// in its panel and in the summary's card, a typed balance, the downloads.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';

import { startApp, stopApp } from './lib/app.mjs';
import { screenshot } from './lib/browser.mjs';
import { messageOf, row, rowInfo, waitIdle } from './lib/page.mjs';

describe('month close', () => {
  let server;
  let browser;
  let page;

  before(async () => {
    ({ server, browser, page } = await startApp({ viewport: { width: 1366, height: 768 } }));
  });

  after(() => stopApp({ server, browser }));

  test('the sample reconciled leaves no unexplained difference', async () => {
    await messageOf(page, () => page.click('#btn-sample'));
    await messageOf(page, () => page.click('#btn-auto'));
    await row(page, 1, 'A1_5').click();
    await row(page, 1, 'A1_7').click({ modifiers: ['Shift'] });
    await row(page, 2, 'A2_5').click();
    await messageOf(page, () => page.click('#btn-manual'));
    assert.equal((await page.textContent('#sum-unexplained')).trim(), '$ 0,00');
    assert.match(await page.getAttribute('#sum-unexplained', 'class'), /is-ok/);
  });

  test('a difference over the limit is refused; within a raised limit it is booked', async () => {
    assert.equal(await page.isHidden('#btn-diff'), true);
    await row(page, 1, 'A1_13').click();
    await row(page, 2, 'A2_11').click();
    // The totals differ: the plain match stays off, the other is offered.
    assert.equal(await page.isDisabled('#btn-manual'), true);
    assert.equal(await page.isEnabled('#btn-diff'), true);

    await page.click('#btn-diff');
    await page.waitForSelector('#diff-dialog[open]');
    assert.match(await page.textContent('#diff-text'), /\$ 3\.100,00/);
    await page.selectOption('#diff-reason', 'gastos bancarios');
    await page.fill('#diff-note', 'comisión mayor a la registrada');
    const refused = await messageOf(page, () => page.click('#diff-ok'));
    assert.equal(refused.kind, 'error');
    assert.match(refused.text, /supera el límite de \$ 156,00/);

    await page.click('#btn-diff');
    await page.waitForSelector('#diff-dialog[open]');
    await page.selectOption('#diff-reason', 'gastos bancarios');
    await page.fill('#diff-max-amount', '5.000,00');
    await page.fill('#diff-max-percent', '25');
    const ok = await messageOf(page, () => page.click('#diff-ok'));
    assert.equal(ok.kind, 'success');
    assert.match(ok.text, /diferencia de -\$ 3\.100,00 \(gastos bancarios\) con identificador M-0010/);
    assert.equal((await rowInfo(page, 1, 'A1_13')).match, 'M-0010');
    assert.equal((await page.textContent('#sum-unexplained')).trim(), '$ 0,00');
  });

  test('the panel shows the paper, its items signed and aged, and closes to 0,00', async () => {
    await page.click('#close-details > summary');
    await page.waitForSelector('#close-table');
    assert.equal((await page.textContent('.close-paper-head h3')).trim(), 'Conciliación bancaria al 30/09/2025');
    assert.equal((await page.textContent('[data-field=paper_unexplained]')).trim(), '$ 0,00');
    const cheque = (await page.textContent('#close-table tr[data-item="A1_12"]')).replace(/\s+/g, ' ');
    assert.match(cheque, /22\/09\/2025 8 días/);
    assert.match(cheque, /-\$ 98\.000,00|\(\$ 98\.000,00\)|−\$ 98\.000,00/);
    const booked = (await page.textContent('#close-table tr[data-item="M-0010"]')).replace(/\s+/g, ' ');
    assert.match(booked, /gastos bancarios/);
    await page.locator('#close-table').scrollIntoViewIfNeeded();
    await screenshot(page, 'cierre-papel-de-trabajo-1366');

    // A typed opening balance of the ledger: the paper takes it for both
    // windows (the statement states none) and still closes.
    await page.fill('[data-balance=opening][data-window="1"]', '250.000,00');
    await page.press('[data-balance=opening][data-window="1"]', 'Tab');
    await waitIdle(page);
    await page.waitForFunction(() => document.querySelector('.close-balances')?.textContent.includes('indicado por el usuario'));
    assert.equal((await page.textContent('[data-field=paper_unexplained]')).trim(), '$ 0,00');
  });

  test('the paper and the entries download', async () => {
    const cases = [
      ['[data-close-action=download-paper]', 'Conciliacion_Bancaria_Papel_de_Trabajo.xlsx', 'PK'],
      ['[data-close-action=download-entries]', 'Asientos_de_ajuste.xlsx', 'PK'],
      ['[data-close-action=download-entries-csv]', 'Asientos_de_ajuste.csv', '\ufeffAsiento;Fecha;Cuenta'],
    ];
    for (const [selector, name, start] of cases) {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
      assert.equal(download.suggestedFilename(), name);
      const bytes = fs.readFileSync(await download.path());
      assert.ok(bytes.toString('utf8').startsWith(start), name);
      await waitIdle(page);
    }
  });
});
