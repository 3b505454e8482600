// The page with large windows, in Chromium: for each size (100,000 and
// 1,000,000 movements per window by default) it loads the same CSV into both
// windows and prints the time from each upload's reply to the grid showing
// it, the page reload, the JavaScript heap of the tab, the rows in the
// document, and the frame times of a scripted scroll through window 1
// (a frame every 16.7 ms is smooth). Figures are printed, not asserted.
//
//   bench/page_bench.sh [rows per window ...]

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startServer } from '../tests/e2e/lib/server.mjs';
import { launch } from '../tests/e2e/lib/browser.mjs';
import { openApp, messageOf, waitIdle, search, setFilter, sortBy } from '../tests/e2e/lib/page.mjs';

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (!sizes.length) sizes.push(100_000, 1_000_000);

// Movements like the e2e fixtures: a day of September, a voucher, a
// concept and an amount that alternates direction.
function writeCsv(file, rows) {
  const out = fs.openSync(file, 'w');
  let chunk = 'Fecha;Comprobante;Concepto;Importe\n';
  for (let i = 1; i <= rows; i++) {
    const day = String(((i - 1) % 28) + 1).padStart(2, '0');
    const amount = ((i % 2 === 0 ? -1 : 1) * (i * 10 + 0.5)).toFixed(2).replace('.', ',');
    chunk += `${day}/09/2025;C-${i};Movimiento ${i};${amount}\n`;
    if (chunk.length > 1 << 20) { fs.writeSync(out, chunk); chunk = ''; }
  }
  fs.writeSync(out, chunk);
  fs.closeSync(out);
}

const round = (x) => Math.round(x);
const percentile = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };

async function heap(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize, totalSize } = await cdp.send('Runtime.getHeapUsage');
  return `${(usedSize / 2 ** 20).toFixed(0)} MB usados de ${(totalSize / 2 ** 20).toFixed(0)} MB`;
}

// The resident memory of the largest renderer process this run started
// (the page's; read from /proc, so Linux only).
function rendererMemory() {
  try {
    const parent = new Map();
    for (const name of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(name)) continue;
      try {
        const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
        parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      } catch { /* gone meanwhile */ }
    }
    const ours = (pid) => { for (let p = pid; p > 1; p = parent.get(p)) if (p === process.pid) return true; return false; };
    let largest = 0;
    for (const pid of parent.keys()) {
      if (!ours(pid)) continue;
      try {
        if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
        const rss = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
        if (rss) largest = Math.max(largest, Number(rss[1]) * 1024);
      } catch { /* gone meanwhile */ }
    }
    return largest ? `${(largest / 2 ** 20).toFixed(0)} MB` : 'no medida';
  } catch {
    return 'no medida';
  }
}

// Scrolls window 1 from top to bottom in 240 frames, a fixed step per
// frame, and returns the time between frames.
function scripted(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const g = document.getElementById('grid-1');
    g.scrollTop = 0;
    const frames = 240;
    const step = (g.scrollHeight - g.clientHeight) / frames;
    const times = [];
    let k = 0;
    let last = performance.now();
    const tick = (now) => {
      times.push(now - last);
      last = now;
      if (++k > frames) { resolve({ times: times.slice(1), rows: document.querySelectorAll('#grid-1 .grid-row').length }); return; }
      g.scrollTop = k * step;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }));
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-bench-'));
const server = await startServer({ memoryOnly: true });
const browser = await launch({ width: 1366, height: 768 });
const { page } = browser;
const cdp = await browser.context.newCDPSession(page);
await browser.context.addInitScript(() => {
  window.__longTasks = [];
  new PerformanceObserver((list) => { for (const e of list.getEntries()) window.__longTasks.push(e.duration); })
    .observe({ type: 'longtask', buffered: true });
});
try {
  await openApp(page, server.url);
  for (const rows of sizes) {
    const file = path.join(dir, `movimientos_${rows}.csv`);
    writeCsv(file, rows);
    console.log(`\n${rows.toLocaleString('es-AR')} movimientos por ventana (${(fs.statSync(file).size / 2 ** 20).toFixed(1)} MB de CSV)`);
    for (const n of [1, 2]) {
      await page.evaluate(() => { performance.clearMarks(); window.__longTasks.length = 0; });
      const t0 = Date.now();
      const msg = await messageOf(page, async () => {
        if (await page.$('#confirm-dialog[open]')) await page.click('#confirm-ok');
        await page.setInputFiles(`#file-${n}`, file);
        await page.waitForTimeout(50);
        if (await page.$('#confirm-dialog[open]')) await page.click('#confirm-ok');
      }, { timeout: 600_000 });
      const t = await page.evaluate(() => {
        const reply = performance.getEntriesByName('conciliador:reply').at(-1);
        const shown = performance.getEntriesByName('conciliador:shown').at(-1);
        return { shown: shown.startTime - reply.startTime, longest: Math.max(0, ...window.__longTasks) };
      });
      console.log(`  carga en la Ventana ${n}: ${msg.kind}, ${round((Date.now() - t0) / 1000)} s en total; `
        + `grilla ${round(t.shown)} ms después de la respuesta; tarea más larga ${round(t.longest)} ms`);
    }
    await page.evaluate(() => { window.__longTasks.length = 0; });
    const r0 = Date.now();
    await page.reload();
    await page.waitForSelector('#grid-2 .grid-row', { timeout: 600_000 });
    await waitIdle(page, 600_000);
    const reload = await page.evaluate(() => ({
      shown: performance.getEntriesByName('conciliador:shown')[0].startTime,
      longest: Math.max(0, ...window.__longTasks),
    }));
    console.log(`  recarga de la página: ${round(reload.shown)} ms desde la navegación (${round((Date.now() - r0))} ms hasta quedar libre); tarea más larga ${round(reload.longest)} ms`);
    console.log(`  memoria de JavaScript de la pestaña: ${await heap(cdp)}; proceso de la página (residente): ${rendererMemory()}`);
    // Search, filter and order of window 1: the time to the grid showing it
    // and the longest main-thread task meanwhile.
    const views = [
      ['buscar (primera vez)', () => search(page, 1, `movimiento ${rows - 1}`)],
      ['buscar otra vez', () => search(page, 1, 'c-5000')],
      ['quitar la búsqueda', () => search(page, 1, '')],
      ['filtrar pendientes', () => setFilter(page, 1, 'pending')],
      ['ordenar por importe', () => sortBy(page, 1, 'amount')],
      ['ordenar por concepto', () => sortBy(page, 1, 'concept')],
      ['ordenar por fecha', () => sortBy(page, 1, 'date')],
      ['todos, orden del archivo', async () => { await setFilter(page, 1, 'all'); await sortBy(page, 1, 'date'); await sortBy(page, 1, 'date'); }],
    ];
    for (const [name, action] of views) {
      await page.evaluate(() => { window.__longTasks.length = 0; window.__viewStart = performance.now(); });
      await action();
      const v = await page.evaluate(() => new Promise((resolve) => {
        setTimeout(() => resolve({ shown: performance.now() - window.__viewStart, longest: Math.max(0, ...window.__longTasks) }), 20);
      }));
      console.log(`  ${name}: ${round(v.shown)} ms; tarea más larga ${round(v.longest)} ms`);
    }
    const s = await scripted(page);
    const slow = s.times.filter((x) => x > 50).length;
    console.log(`  desplazamiento de arriba abajo en ${s.times.length} cuadros: mediana ${s.times.length ? percentile(s.times, 0.5).toFixed(1) : '-'} ms, `
      + `p95 ${percentile(s.times, 0.95).toFixed(1)} ms, máximo ${Math.max(...s.times).toFixed(1)} ms, ${slow} cuadros de más de 50 ms; `
      + `${s.rows} filas en el documento`);
    if (browser.problems.length) console.log(`  problemas: ${browser.problems.join(' | ')}`);
    fs.rmSync(file);
  }
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
