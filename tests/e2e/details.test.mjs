// The page's small promises on a pair of tiny files with very large
// amounts: messages that close themselves (not while the pointer rests on
// them) and never cover a figure, one movement said in the singular, and
// amounts of trillions shown as amounts, in the grid, the summary, the
// selection bar and the group list.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startApp, stopApp } from './lib/app.mjs';
import { screenshot } from './lib/browser.mjs';
import { messageOf, field, footer, row, rowInfo } from './lib/page.mjs';
import { buildXlsx } from './lib/xlsx.mjs';

const BIG = 12345678901234.5;          // $ 12.345.678.901.234,50
const BIG_OUT = -98765432109.87;       // ($ 98.765.432.109,87)
const HEAD = ['Fecha', 'Comprobante', 'Concepto', 'Importe'];

describe('messages, singular and very large amounts', () => {
  let server;
  let browser;
  let page;
  let dir;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'conciliador-details-'));
    fs.writeFileSync(path.join(dir, 'mayor_uno.xlsx'), buildXlsx([{ name: 'Mayor', rows: [HEAD, ['03/09/2025', 'T-1', 'Venta de campo', BIG]] }]));
    fs.writeFileSync(path.join(dir, 'banco_dos.xlsx'), buildXlsx([{
      name: 'Extracto', rows: [HEAD, ['03/09/2025', 'T-1', 'Transferencia recibida', BIG], ['05/09/2025', 'D-9', 'Débito por compra', BIG_OUT]],
    }]));
    ({ server, browser, page } = await startApp({ server: { memoryOnly: true }, viewport: { width: 1366, height: 768 } }));
  });

  after(() => stopApp({ server, browser, dir }));

  test('one movement is said in the singular; trillions show as amounts', async () => {
    const up1 = await messageOf(page, () => page.setInputFiles('#file-1', path.join(dir, 'mayor_uno.xlsx')));
    assert.deepEqual(up1, { text: '«mayor_uno.xlsx» cargado en la Ventana 1: 1 movimiento.', kind: 'success' });
    const up2 = await messageOf(page, () => page.setInputFiles('#file-2', path.join(dir, 'banco_dos.xlsx')));
    assert.equal(up2.text, '«banco_dos.xlsx» cargado en la Ventana 2: 2 movimientos.');
    assert.equal(await footer(page, 1), '1 movimiento');
    assert.equal((await page.textContent('#sum-1 .sum-total-count')).replace(/\s+/g, ' ').trim(), '1 movimiento');
    assert.equal((await page.textContent('#sum-2 .sum-total-count')).replace(/\s+/g, ' ').trim(), '2 movimientos');

    assert.equal((await rowInfo(page, 1, 'A1_1')).amount, '$ 12.345.678.901.234,50');
    assert.equal((await rowInfo(page, 2, 'A2_2')).amount, '($ 98.765.432.109,87)');
    assert.equal(await field(page, 'total_amount_1'), '$ 12.345.678.901.234,50');
    assert.equal(await field(page, 'total_amount_2'), '$ 12.444.444.333.344,37');
    assert.equal(await field(page, 'balance_2'), '+$ 12.246.913.469.124,63');
    // The cell shows the whole amount, not cut to an ellipsis, and the
    // wider amount column leaves the last column in sight.
    const cut = await page.$eval('#grid-1 .grid-row[data-id="A1_1"] .c-amount', (c) => c.scrollWidth > c.clientWidth);
    assert.equal(cut, false, 'the amount fits its column');
    for (const n of [1, 2]) {
      const past = await page.$eval(`#grid-${n}`, (g) => g.querySelector('.grid-row-head .c-match').getBoundingClientRect().right - g.getBoundingClientRect().right);
      assert.ok(past <= 0, `window ${n}: the group column ends ${past} px past the grid`);
    }

    // One selected movement, and one of each direction in the other window.
    await row(page, 1, 'A1_1').click();
    assert.equal(await footer(page, 1), '1 movimiento · 1 seleccionado por $ 12.345.678.901.234,50');
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 12.345.678.901.234,50 (1)');
    await row(page, 2, 'A2_1').click();
    await row(page, 2, 'A2_2').click();
    assert.equal(await footer(page, 2), '2 movimientos · 2 seleccionados por $ 12.444.444.333.344,37');
    assert.equal((await page.textContent('#sel-warn')).trim(),
      'Direcciones mezcladas: la Ventana 2 suma 1 ingreso ($ 12.345.678.901.234,50) y 1 egreso ($ 98.765.432.109,87). Con «Respetar el sentido» se comparan los netos.');
    assert.equal((await page.textContent('#sel-diff')).trim(), '$ 98.765.432.109,87');
    assert.equal(await page.isDisabled('#btn-manual'), true, 'totals differ: nothing to send');
    await row(page, 2, 'A2_2').click();
    assert.equal(await page.isEnabled('#btn-manual'), true);
    const match = await messageOf(page, () => page.click('#btn-manual'));
    assert.equal(match.kind, 'success');
    assert.equal((await page.textContent('#groups-count')).trim(), '(1)');
    assert.equal(await page.getAttribute('#groups-count', 'title'), '1 grupo');
    assert.equal((await page.textContent('#groups-list .group-row .group-totals')).trim(), '$ 12.345.678.901.234,50 / $ 12.345.678.901.234,50');
    const [totals, undo] = await page.$$eval('#groups-list .group-row:first-child :is(.group-totals, .group-undo)',
      (els) => els.map((e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, cut: e.scrollWidth > e.clientWidth }; }));
    assert.ok(totals.right <= undo.left && !totals.cut, `the totals (${totals.right}) end before the undo button (${undo.left})`);
    await screenshot(page, '18-importes-muy-grandes');
  });

  test('a message sits in the top bar, covers no figure, and closes itself unless the pointer rests on it', { timeout: 60_000 }, async () => {
    const shownAt = Date.now();
    await messageOf(page, () => page.click('#btn-auto'));
    const overlaps = await page.evaluate(() => {
      const t = document.getElementById('toast').getBoundingClientRect();
      const hit = (r) => r.width && r.height && r.left < t.right && t.left < r.right && r.top < t.bottom && t.top < r.bottom;
      const figures = [...document.querySelectorAll('#app [data-field], #app .amount, #sel-diff, [id^=sel-total], [id^=sel-net], .top-actions button')];
      return { count: figures.length, covered: figures.filter((el) => hit(el.getBoundingClientRect())).map((el) => el.id || el.dataset.field || el.className) };
    });
    assert.ok(overlaps.count > 10, `${overlaps.count} figures looked at`);
    assert.deepEqual(overlaps.covered, []);

    // Held while the pointer is on it, past the time it would close.
    await page.hover('#toast-text');
    await page.waitForTimeout(7_000);
    assert.equal(await page.isVisible('#toast'), true, 'kept while pointed at');
    await page.mouse.move(5, 700);
    await page.waitForSelector('#toast', { state: 'hidden', timeout: 10_000 });
    assert.ok(Date.now() - shownAt > 7_000);

    // Left alone, the next message goes by itself after a few seconds.
    const t0 = Date.now();
    await messageOf(page, () => page.click('#groups-list .group-undo'));
    await page.waitForSelector('#toast', { state: 'hidden', timeout: 10_000 });
    const lasted = Date.now() - t0;
    assert.ok(lasted > 3_000, `shown ${lasted} ms: long enough to be read`);
    assert.deepEqual(browser.problems, []);
  });
});
