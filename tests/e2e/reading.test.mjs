// The reading report after an upload: a table read wrongly is shown as a
// warning with the way out, and choosing the header row fixes it.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startApp, stopApp } from './lib/app.mjs';
import { screenshot } from './lib/browser.mjs';
import { openApp, messageOf, shownRows, footer } from './lib/page.mjs';
import { buildXlsx } from './lib/xlsx.mjs';

// A statement whose title block is longer than the header search reaches:
// its second line holds "Fecha", so that line names the columns at first,
// and the real header stands at sheet row 20.
function longTitleBlockRows() {
  const rows = [['Banco Ejemplo S.A. - Resumen de cuenta corriente'], ['Fecha de generación del informe: 13/11/2025']];
  for (let i = 1; rows.length < 19; i++) rows.push([`Texto legal ${i}: el banco informa a sus clientes las condiciones vigentes del servicio.`]);
  rows.push(['Fecha', 'Concepto', 'Importe', 'Saldo']);
  rows.push(['01/09/2025', 'Depósito', 500, 1500]);
  rows.push(['02/09/2025', 'Pago cheque 19237', -200, 1300]);
  rows.push(['03/09/2025', 'Transferencia', 250.5, 1550.5]);
  return rows;
}

// A statement of 200 movements whose extract repeats the 151st line
// without moving the balance: the balance breaks at table row 153.
function statementWithARepeatedLine() {
  const rows = [['Fecha', 'Concepto', 'Débito', 'Crédito', 'Saldo'], [null, 'Saldo anterior', null, null, 1000]];
  let balance = 1000;
  for (let i = 0; i < 200; i++) {
    const amount = i % 2 ? -5 : 12.5;
    balance += amount;
    const day = String(1 + Math.floor(i / 8)).padStart(2, '0');
    const row = [`${day}/09/2025`, `Movimiento ${i + 1}`, amount < 0 ? -amount : null, amount > 0 ? amount : null, balance];
    rows.push(row);
    if (i === 150) rows.push([...row]);
  }
  return rows;
}

describe('reading report', () => {
  let server;
  let browser;
  let page;
  let dir;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'conciliador-reading-'));
    ({ server, browser, page } = await startApp());
  });

  after(() => stopApp({ server, browser, dir }));

  test('a table read wrongly is a visible warning with the way out, not a success', async () => {
    const file = path.join(dir, 'extracto con titulo.xlsx');
    fs.writeFileSync(file, buildXlsx([{ name: 'Movimientos', rows: longTitleBlockRows() }]));
    const msg = await messageOf(page, () => page.setInputFiles('#file-1', file));
    assert.equal(msg.kind, 'error', msg.text);
    assert.match(msg.text, /no parece bien leída/);

    const box = page.locator('#reading-1');
    assert.equal(await box.isVisible(), true);
    assert.match(await box.getAttribute('class'), /is-unusable/);
    assert.equal(await box.getAttribute('role'), 'alert');
    assert.match(await box.locator('[data-role=reading-warnings]').textContent(), /importe 0/);
    assert.equal(await box.locator('[data-role=reading-header-row]').isVisible(), true, 'the header-row choice is in sight');
    assert.equal(await page.inputValue('#reading-header-1'), '2', 'the title line was taken as the header');
    await screenshot(page, '20-lectura-inutilizable');

    // "Revisar columnas" opens the mapping editor.
    await box.locator('[data-role=reading-columns]').click();
    assert.equal(await page.isVisible('#mapping-1'), true);
  });

  test('choosing the header row reads the movements', async () => {
    await page.selectOption('#reading-header-1', '20');
    const msg = await messageOf(page, () => page.click('#reading-1 [data-role=reading-apply-header]'));
    assert.equal(msg.kind, 'info', msg.text);
    assert.match(msg.text, /encabezado en la fila 20/);

    // The movements are read, but nothing proves the first one: the box
    // says so instead of a calm mark.
    const box = page.locator('#reading-1');
    assert.equal(await box.isVisible(), true);
    assert.match(await box.getAttribute('class'), /is-warning/);
    assert.match(await box.locator('[data-role=reading-summary]').textContent(), /Se leyeron 3 movimientos; el saldo confirma 2 de 2\./);
    assert.match(await box.locator('[data-role=reading-warnings]').textContent(), /el primer movimiento no tiene un saldo anterior/);
    assert.equal(await page.inputValue('#reading-header-1'), '20');

    const rows = await shownRows(page, 1);
    assert.deepEqual(rows.map((r) => [r.date, r.amount]), [
      ['01/09/2025', '$ 500,00'],
      ['02/09/2025', '($ 200,00)'],
      ['03/09/2025', '$ 250,50'],
    ]);
    assert.equal(await footer(page, 1), '3 movimientos');
    assert.equal(await page.inputValue('#map-1-amount_col'), 'Importe');
    assert.equal(await page.inputValue('#map-1-date_col'), 'Fecha');
    await page.click('#win-1 [data-role=toggle-preview]');
    const head = await page.$$eval('#preview-1 thead th', (ths) => ths.map((th) => th.textContent));
    assert.deepEqual(head, ['Fecha', 'Concepto', 'Importe', 'Saldo']);
    await screenshot(page, '21-lectura-corregida');
  });

  test('a file that reads well gets a calm line and keeps it after a reload of the page', async () => {
    const file = path.join(dir, 'mayor.xlsx');
    fs.writeFileSync(file, buildXlsx([{ name: 'Mayor', rows: [
      ['Fecha', 'Concepto', 'Debe', 'Haber', 'Saldo'],
      [null, 'Saldo anterior', null, null, 100],
      ['01/09/2025', 'Cobro', 50, null, 150],
      ['02/09/2025', 'Pago', null, 30, 120],
      [null, 'Total', 50, 30, null],
    ] }]));
    const msg = await messageOf(page, () => page.setInputFiles('#file-2', file));
    assert.equal(msg.kind, 'success', msg.text);
    assert.equal(await page.isVisible('#reading-2'), false, 'no box takes room');
    const chip = page.locator('#reading-chip-2');
    assert.equal(await chip.isVisible(), true);
    assert.match(await chip.locator('summary').getAttribute('title'),
      /Se leyeron 2 movimientos; se omitieron 2 filas que no son movimientos; el saldo confirma 2 de 2\./);

    await page.reload();
    await openApp(page, server.url);
    assert.match(await page.locator('#reading-chip-2 summary').getAttribute('title'), /Se leyeron 2 movimientos/);
    assert.equal(await page.isVisible('#reading-chip-1'), false);
    assert.equal(await page.isVisible('#reading-1'), true, 'window 1 is still marked as not proved');
  });

  test('a break in the balance shows, a click goes to its row, excluding the line makes the proof hold', async () => {
    const file = path.join(dir, 'extracto repetido.xlsx');
    fs.writeFileSync(file, buildXlsx([{ name: 'Extracto', rows: statementWithARepeatedLine() }]));
    const msg = await messageOf(page, () => page.setInputFiles('#file-2', file));
    assert.equal(msg.kind, 'info', msg.text);
    const box = page.locator('#reading-2');
    assert.equal(await box.isVisible(), true);
    assert.match(await box.getAttribute('class'), /is-warning/);
    assert.match(await box.locator('[data-role=reading-balance-line]').textContent(),
      /^Saldo inicial \$ 1\.000,00 \+ movimientos \$ 762,50 = \$ 1\.762,50, pero el saldo final es \$ 1\.750,00 ✗$/);
    const running = box.locator('[data-role=reading-proof][data-kind=running_balance]');
    assert.match(await running.textContent(), /confirma 200 de 201 ✗/);
    await screenshot(page, '22-lectura-con-corte');

    // The row where it breaks is one click away, far down the grid.
    await running.locator('[data-role=reading-break][data-row-index="153"]').click();
    const row = page.locator('#grid-2 .grid-row[data-id="A2_153"]');
    assert.match(await row.getAttribute('class'), /is-located/);
    const [rowBox, gridBox] = [await row.boundingBox(), await page.locator('#grid-2').boundingBox()];
    assert.ok(rowBox.y >= gridBox.y && rowBox.y + rowBox.height <= gridBox.y + gridBox.height, 'the row is in sight');

    // Excluding it: the proofs hold, the mark is calm, the line can come back.
    const excluded = await messageOf(page, () => running.locator('[data-role=reading-exclude][data-row-index="153"]').click());
    assert.equal(excluded.kind, 'success', excluded.text);
    assert.match(excluded.text, /fila 153 excluida/);
    assert.equal(await box.isVisible(), false);
    assert.equal(await footer(page, 2), '200 movimientos');
    const chip = page.locator('#reading-chip-2');
    await chip.locator('summary').click();
    assert.equal(await chip.locator('[data-role=reading-balance-line]').textContent(),
      'Saldo inicial $ 1.000,00 + movimientos $ 750,00 = saldo final $ 1.750,00 ✓');
    assert.match(await chip.locator('[data-role=reading-excluded]').textContent(), /fila 153 «Movimiento 151»/);
    const back = await messageOf(page, () => chip.locator('[data-role=reading-include]').click());
    assert.match(back.text, /fila 153 incluida de nuevo/);
    assert.equal(await box.isVisible(), true);
    assert.equal(await footer(page, 2), '201 movimientos');

    // Accepted as it stands, the window keeps a mark that says so.
    const accepted = await messageOf(page, () => box.locator('[data-role=reading-accept]').click());
    assert.match(accepted.text, /lectura aceptada/);
    assert.equal(await box.isVisible(), false);
    assert.match(await chip.locator('summary').textContent(), /Lectura aceptada/);
  });
});
