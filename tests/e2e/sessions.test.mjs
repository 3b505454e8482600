// Saved work in the page: match, stop the program, start it again on the
// same data directory, "Continuar", the same groups; the log panel lists the
// actions; the session file downloads from the page and not from a link
// on another page; a lasting warning while saving fails; the memory-only mode says so;
// a session file opened from outside the page (a second start with it, as a
// double click on it does) is offered by the open page, opened or let go.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startServer, BIN } from './lib/server.mjs';
import { launch, screenshot } from './lib/browser.mjs';
import { openApp, messageOf, confirm, groupIds, waitIdle } from './lib/page.mjs';
import { formatSavedDate, filesText, progressText, detailsText } from '../../static/js/sessions.js';

describe('session texts', () => {
  test('dates, files, progress and log details read plainly', () => {
    const d = new Date(2026, 11, 15, 9, 5);
    assert.equal(formatSavedDate(d.toISOString()), '15/12/2026 09:05');
    assert.equal(formatSavedDate(''), '');
    assert.equal(filesText(['Mayor.xlsx', '']), 'Mayor.xlsx / —');
    assert.equal(progressText([10, 6], [4, 4]), '50 % conciliado');
    assert.equal(progressText([0, 0], [0, 0]), '');
    assert.equal(detailsText({ ventana: 2, por_comprobante: false, grupos_creados: ['M-0001', 'M-0002'] }),
      'ventana: 2 · por comprobante: no · grupos creados: M-0001, M-0002');
  });
});

describe('saved sessions in the page', () => {
  let dataDir;
  let server;
  let browser;
  let page;

  before(async () => {
    dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'conciliador-e2e-datos-'));
    server = await startServer({ dataDir });
    browser = await launch();
    page = browser.page;
    await openApp(page, server.url);
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });

  test('the page says where the work is kept', async () => {
    await page.waitForSelector('#session-mode code');
    const where = await page.textContent('#session-mode code');
    assert.ok(where.startsWith(dataDir + path.sep), where);
    assert.ok(where.endsWith('.sqlite'), where);
    assert.equal(await page.isVisible('#session-resume'), false);
    assert.equal(await page.isVisible('#session-warning'), false);
  });

  test('after a restart, "Continuar" shows the same groups and the log lists the actions', async () => {
    await messageOf(page, () => page.click('#btn-sample'));
    await messageOf(page, () => page.click('#btn-auto'));
    const groups = await groupIds(page);
    assert.ok(groups.length >= 5, `groups: ${groups}`);
    await messageOf(page, () => page.click(`[data-undo="${groups[1]}"]`));
    const before = await groupIds(page);
    assert.deepEqual(before, groups.filter((g) => g !== groups[1]));

    await server.stop();
    server = await startServer({ dataDir });
    await openApp(page, server.url);
    await page.waitForSelector('#session-resume:not([hidden])');
    const offer = (await page.textContent('#btn-resume-continue')).trim();
    assert.match(offer,
      /^Continuar la conciliación del \d\d\/\d\d\/\d{4} \d\d:\d\d \(Mayor_Contable_Ejemplo\.xlsx \/ Extracto_Bancario_Ejemplo\.xlsx\)$/);
    await screenshot(page, '40-continuar-conciliacion');
    await page.click('#btn-resume-continue');
    await page.waitForSelector('#session-resume', { state: 'hidden' });
    await waitIdle(page);
    assert.deepEqual(await groupIds(page), before);

    await page.click('#btn-log');
    await page.waitForSelector('#log-rows tr');
    const actions = await page.$$eval('#log-rows .log-action', (cells) => cells.map((c) => c.textContent));
    assert.deepEqual(actions, ['Carga de los archivos de ejemplo', 'Conciliación automática', 'Desvinculación de grupo']);
    const undone = await page.textContent('#log-rows tr:nth-child(3)');
    assert.ok(undone.includes(`grupos deshechos: ${groups[1]}`), undone);
    await screenshot(page, '41-bitacora');
  });

  test('"Guardar conciliación como…" saves the session file; a link on another page cannot', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#btn-session-save')]);
    assert.match(download.suggestedFilename(), /^Conciliacion_\d{4}-\d\d-\d\d_\d{4}\.conciliacion$/);
    const bytes = fs.readFileSync(await download.path());
    assert.equal(bytes.subarray(0, 15).toString('latin1'), 'SQLite format 3');

    // Another site's page with a plain link to the download: the browser
    // asks without the page's token and gets a refusal, not the file.
    const other = await browser.context.newPage();
    try {
      await other.setContent(`<a id="lure" href="${server.url}/api/session/download">Ver</a>`);
      let downloaded = false;
      other.on('download', () => { downloaded = true; });
      const [reply] = await Promise.all([other.waitForNavigation(), other.click('#lure')]);
      assert.equal(reply.status(), 403);
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(downloaded, false);
    } finally {
      await other.close();
    }
  });

  test('a failing save leaves a lasting warning that goes once saving works again', async () => {
    // Writes past one byte fail from here on, as on a full disk.
    execFileSync('prlimit', ['--pid', String(server.proc.pid), '--fsize=1:']);
    try {
      const msg = await messageOf(page, () => page.click('#btn-auto'));
      assert.equal(msg.kind, 'success');
      await page.waitForSelector('#session-warning:not([hidden])');
      assert.match(await page.textContent('#session-warning'), /^No se pudo guardar la conciliación/);
      await screenshot(page, '42-aviso-sin-guardar');
    } finally {
      execFileSync('prlimit', ['--pid', String(server.proc.pid), '--fsize=unlimited:']);
    }
    await page.waitForSelector('#session-warning', { state: 'hidden', timeout: 20_000 });
  });

  test('"Empezar una nueva" keeps the earlier one in the list', async () => {
    await page.click('#btn-sessions');
    await page.waitForSelector('#sessions-dialog[open]');
    assert.equal(await page.$$eval('#sessions-rows tr', (r) => r.length), 1);
    await page.click('#btn-sessions-new');
    await confirm(page);
    await page.waitForFunction(() => !document.getElementById('sessions-dialog').open);
    await waitIdle(page);
    assert.deepEqual(await groupIds(page), []);
    await page.click('#btn-sessions');
    await page.waitForSelector('#sessions-dialog[open]');
    const rows = await page.$$eval('#sessions-rows tr', (r) => r.map((x) => x.textContent));
    assert.equal(rows.length, 2);
    assert.ok(rows.some((r) => r.includes('Mayor_Contable_Ejemplo.xlsx / Extracto_Bancario_Ejemplo.xlsx')), rows.join('\n'));
    await page.click('#sessions-dialog button[value=close]');
  });
});

describe('a session file opened from outside the page', () => {
  test('the open page offers it; "Abrir" opens it, "No abrirla" lets it go', async () => {
    const server = await startServer();
    const browser = await launch();
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'conciliador-e2e-archivo-'));
    try {
      const { page } = browser;
      const call = async (method, target) => {
        const reply = await fetch(server.url + target, { method, body: method === 'POST' ? '{}' : undefined });
        assert.equal(reply.status, 200, target);
        return reply;
      };
      await call('POST', '/api/load_sample');
      await call('POST', '/api/auto_reconcile');
      const file = path.join(folder, 'Conciliación octubre.conciliacion');
      const { download_token: token } = await (await call('GET', '/api/session')).json();
      fs.writeFileSync(file, Buffer.from(await (await call('GET', `/api/session/download?token=${token}`)).arrayBuffer()));
      await call('POST', '/api/session/new');

      await openApp(page, server.url);
      assert.match((await page.textContent('#session-version')).trim(), /^Versión \d+\.\d+\.\d+$/);
      assert.deepEqual(await groupIds(page), []);
      assert.equal(await page.isVisible('#session-offer'), false);
      const port = new URL(server.url).port;
      const handOver = () => execFileSync(BIN, ['--no-browser', '--port', port, file], { encoding: 'utf8' });
      assert.match(handOver(), /Su página ofrece abrir la conciliación «Conciliación octubre\.conciliacion»\./);

      // The tab already open learns of it when the user comes back to it.
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await page.waitForSelector('#session-offer:not([hidden])');
      assert.equal((await page.textContent('#session-offer-text')).trim(),
        'Se pidió abrir la conciliación guardada «Conciliación octubre.conciliacion». Se abre como una conciliación nueva; la actual queda guardada.');
      await screenshot(page, '43-conciliacion-ofrecida');
      await page.click('#btn-offer-dismiss');
      await page.waitForSelector('#session-offer', { state: 'hidden' });
      assert.deepEqual(await groupIds(page), []);

      handOver();
      await page.reload();
      await page.waitForSelector('#session-offer:not([hidden])');
      const message = await messageOf(page, () => page.click('#btn-offer-open'));
      assert.equal(message.text, 'Conciliación «Conciliación octubre.conciliacion» abierta.');
      await page.waitForSelector('#session-offer', { state: 'hidden' });
      assert.equal((await groupIds(page)).length, 8);
      assert.deepEqual(browser.problems, []);
    } finally {
      await browser.close();
      await server.stop();
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe('memory-only mode in the page', () => {
  test('the page says that nothing is saved', async () => {
    const server = await startServer({ memoryOnly: true });
    const browser = await launch();
    try {
      await openApp(browser.page, server.url);
      await browser.page.waitForSelector('#session-mode[data-mode=memoria]');
      assert.equal((await browser.page.textContent('#session-mode')).trim(),
        'Modo solo memoria: no se guarda nada en el disco.');
      assert.equal(await browser.page.isVisible('#btn-sessions'), false);
      assert.deepEqual(browser.problems, []);
    } finally {
      await browser.close();
      await server.stop();
    }
  });
});
