// Files of one's own: the file input, drag and drop, sheets, the preview,
// and what the page says when a file cannot be used.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startApp, stopApp } from './lib/app.mjs';
import { BUILD_DIR } from './lib/server.mjs';
import { screenshot } from './lib/browser.mjs';
import { messageOf, confirm, field, shownRows, footer, waitIdle } from './lib/page.mjs';
import { buildXlsx, movementRows } from './lib/xlsx.mjs';
import { buildTextPdf } from './lib/pdf.mjs';

describe('uploading files', () => {
  let server;
  let browser;
  let page;
  let dir;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'conciliador-files-'));
    ({ server, browser, page } = await startApp());
  });

  after(() => stopApp({ server, browser, dir }));

  test('a two-sheet workbook through the file input: message, preview, sheets and detected columns', async () => {
    const file = path.join(dir, 'banco septiembre.xlsx');
    fs.writeFileSync(file, buildXlsx([
      { name: 'Septiembre', rows: movementRows(3) },
      { name: 'Octubre', rows: movementRows(4, { prefix: 'Octubre' }) },
    ]));
    const msg = await messageOf(page, () => page.setInputFiles('#file-2', file));
    assert.deepEqual(msg, { text: '«banco septiembre.xlsx» cargado en la Ventana 2: 3 movimientos (2 hojas).', kind: 'success' });
    assert.equal((await page.textContent('#win-2 .win-file')).trim(), 'banco septiembre.xlsx');

    assert.equal(await page.isVisible('#preview-2'), true, 'the preview opens after an upload');
    const head = await page.$$eval('#preview-2 thead th', (ths) => ths.map((th) => th.textContent));
    assert.deepEqual(head, ['Fecha', 'Comprobante', 'Concepto', 'Importe']);
    const body = await page.$$eval('#preview-2 tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.equal(body.length, 3);
    assert.deepEqual(body[0].slice(0, 3), ['01/09/2025', 'C-1', 'Movimiento 1']);

    const sheets = await page.$$eval('#sheet-2 option', (opts) => opts.map((o) => o.value));
    assert.deepEqual(sheets, ['Septiembre', 'Octubre']);
    assert.equal(await page.isDisabled('#sheet-2'), false);
    assert.equal(await page.inputValue('#map-2-amount_mode'), 'single');
    assert.equal(await page.inputValue('#map-2-amount_col'), 'Importe');
    assert.equal(await page.inputValue('#map-2-date_col'), 'Fecha');

    const rows = await shownRows(page, 2);
    assert.deepEqual(rows.map((r) => [r.id, r.date, r.amount]), [
      ['A2_1', '01/09/2025', '$ 10,50'],
      ['A2_2', '02/09/2025', '($ 20,50)'],
      ['A2_3', '03/09/2025', '$ 30,50'],
    ]);
    assert.equal(await field(page, 'total_records_2'), '3');
    assert.equal(await field(page, 'total_amount_2'), '$ 61,50');
    await screenshot(page, '05-archivo-propio');
  });

  test('choosing another sheet reads its movements', async () => {
    const msg = await messageOf(page, () => page.selectOption('#sheet-2', 'Octubre'));
    assert.equal(msg.kind, 'success');
    assert.match(msg.text, /^Ventana 2: 4 movimientos por \$ 102,00\.$/);
    assert.equal(await page.inputValue('#sheet-2'), 'Octubre');
    assert.equal(await footer(page, 2), '4 movimientos');
    const concepts = await page.$$eval('#grid-2 .grid-body .c-concept', (cells) => cells.map((c) => c.textContent));
    assert.ok(concepts.includes('Octubre 4'), concepts.join(', '));
    const body = await page.$$eval('#preview-2 tbody tr', (trs) => trs.length);
    assert.equal(body, 4, 'the preview follows the chosen sheet');
  });

  test('after a reload the selector still lists every sheet of the file, and switching works', async () => {
    await page.reload();
    await page.waitForSelector('#grid-2 .grid-row[data-id="A2_1"]');
    await waitIdle(page);
    const sheets = await page.$$eval('#sheet-2 option', (opts) => opts.map((o) => o.value));
    assert.deepEqual(sheets, ['Septiembre', 'Octubre'], 'the sheet names come from the server, not from the upload');
    assert.equal(await page.inputValue('#sheet-2'), 'Octubre');
    assert.equal(await page.isDisabled('#sheet-2'), false);
    assert.equal(await page.getAttribute('#sheet-2', 'title'), 'Elegir otra hoja del archivo');

    const msg = await messageOf(page, () => page.selectOption('#sheet-2', 'Septiembre'));
    assert.equal(msg.kind, 'success');
    assert.match(msg.text, /^Ventana 2: 3 movimientos por \$ 61,50\.$/);
    assert.equal(await footer(page, 2), '3 movimientos');
    const back = await messageOf(page, () => page.selectOption('#sheet-2', 'Octubre'));
    assert.match(back.text, /^Ventana 2: 4 movimientos por \$ 102,00\.$/);
  });

  test('the ledger sample file uploaded by hand gives the same 13 movements', async () => {
    const ledger = path.join(BUILD_DIR, 'Mayor_Contable_Ejemplo.xlsx');
    assert.ok(fs.existsSync(ledger), `${ledger} is written by the build`);
    const msg = await messageOf(page, () => page.setInputFiles('#file-1', ledger));
    assert.deepEqual(msg, { text: '«Mayor_Contable_Ejemplo.xlsx» cargado en la Ventana 1: 13 movimientos.', kind: 'success' });
    assert.equal(await field(page, 'total_amount_1'), '$ 2.518.250,75');
    assert.equal(await page.isDisabled('#sheet-1'), true, 'a one-sheet file offers no other sheet');
    assert.equal(await page.inputValue('#map-1-debe_col'), 'Debe');
    assert.equal(await page.inputValue('#map-1-haber_col'), 'Haber');
  });

  test('a workbook dropped on a window is uploaded into that window', async () => {
    const bytes = buildXlsx([{ name: 'Hoja1', rows: movementRows(5, { prefix: 'Arrastrado' }) }]).toString('base64');
    const msg = await messageOf(page, async () => {
      const dataTransfer = await page.evaluateHandle((b64) => {
        const raw = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const dt = new DataTransfer();
        dt.items.add(new File([raw], 'arrastrado.xlsx', { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }));
        return dt;
      }, bytes);
      await page.dispatchEvent('#win-1', 'dragenter', { dataTransfer });
      assert.equal(await page.isVisible('#win-1 [data-role=drop-overlay]'), true, 'the window shows where the file will go');
      await page.dispatchEvent('#win-1', 'dragover', { dataTransfer });
      await page.dispatchEvent('#win-1', 'drop', { dataTransfer });
    });
    assert.deepEqual(msg, { text: '«arrastrado.xlsx» cargado en la Ventana 1: 5 movimientos.', kind: 'success' });
    assert.equal(await page.isVisible('#win-1 [data-role=drop-overlay]'), false);
    assert.equal(await field(page, 'total_records_1'), '5');
    assert.equal((await page.textContent('#win-1 .win-file')).trim(), 'arrastrado.xlsx');
  });

  test('an upload after matching asks first, because it undoes the matches', async () => {
    const auto = await messageOf(page, () => page.click('#btn-auto'));
    assert.equal(auto.kind, 'success');
    const groups = Number(await field(page, 'total_groups'));
    assert.ok(groups > 0, 'the two files share amounts, so some groups exist');
    const file = path.join(dir, 'otro.xlsx');
    fs.writeFileSync(file, buildXlsx([{ name: 'Hoja1', rows: movementRows(2) }]));
    await page.setInputFiles('#file-1', file);
    await page.waitForSelector('#confirm-dialog[open]');
    await page.click('#confirm-cancel');
    assert.equal(await field(page, 'total_groups'), String(groups));
    assert.equal(await field(page, 'total_records_1'), '5');
    const msg = await messageOf(page, async () => { await page.setInputFiles('#file-1', file); await confirm(page); });
    assert.equal(msg.kind, 'success');
    assert.equal(await field(page, 'total_groups'), '0');
    assert.equal(await field(page, 'total_records_1'), '2');
  });

  test('unusable files are explained, and the window keeps what it had', async () => {
    const image = path.join(dir, 'foto.jpg');
    fs.writeFileSync(image, 'no es una planilla');
    const refused = await messageOf(page, () => page.setInputFiles('#file-1', image));
    assert.equal(refused.kind, 'error');
    assert.match(refused.text, /«foto\.jpg» no es un formato admitido/);

    // A text file is accepted and read; one without columns is explained.
    const text = path.join(dir, 'notas.txt');
    fs.writeFileSync(text, 'no es una planilla');
    const unread = await messageOf(page, () => page.setInputFiles('#file-1', text));
    assert.equal(unread.kind, 'error');
    assert.match(unread.text, /^Error al procesar Excel: El archivo de texto no tiene columnas reconocibles/);

    const broken = path.join(dir, 'dañado.xlsx');
    fs.writeFileSync(broken, Buffer.from('esto no es un archivo xlsx'));
    const failed = await messageOf(page, () => page.setInputFiles('#file-1', broken));
    assert.equal(failed.kind, 'error');
    assert.match(failed.text, /^Error al procesar Excel: ./);
    assert.equal(await field(page, 'total_records_1'), '2');
    assert.equal((await page.textContent('#win-1 .win-file')).trim(), 'otro.xlsx');
    assert.deepEqual(browser.problems, []);
  });

  test('a PDF statement with selectable text is read into its own sheet', async () => {
    const file = path.join(dir, 'Extracto Septiembre.pdf');
    fs.writeFileSync(file, buildTextPdf([
      'EXTRACTO BANCARIO - SEPTIEMBRE 2025',
      '02/09/2025 DEPOSITO EN EFECTIVO 450.000,00',
      '04/09/2025 DEBITO CHEQUE 4401 (125.000,00)',
      '05/09/2025 CREDITO TRANSFERENCIA INMEDIATA 320.000,00',
    ]));
    const msg = await messageOf(page, () => page.setInputFiles('#file-2', file));
    assert.deepEqual(msg, { text: '«Extracto Septiembre.pdf» cargado en la Ventana 2: 3 movimientos.', kind: 'success' });
    assert.deepEqual(await page.$$eval('#sheet-2 option', (o) => o.map((x) => x.value)), ['Movimientos_PDF']);
    const rows = await shownRows(page, 2);
    assert.deepEqual(rows.map((r) => [r.date, r.amount]), [
      ['02/09/2025', '$ 450.000,00'],
      ['04/09/2025', '($ 125.000,00)'],
      ['05/09/2025', '$ 320.000,00'],
    ]);
    assert.equal(await field(page, 'total_amount_2'), '$ 895.000,00');
  });

  test('when the server is gone, actions say so instead of failing silently', async () => {
    await server.stop();
    const msg = await messageOf(page, () => page.click('#btn-sample'));
    assert.equal(msg.kind, 'error');
    assert.match(msg.text, /No se pudo conectar con el servidor/);
    const exp = await messageOf(page, () => page.click('#btn-report'));
    assert.match(exp.text, /No se pudo conectar con el servidor/);
    assert.equal(await page.isDisabled('#btn-sample'), false, 'the page stays usable');
  });
});
