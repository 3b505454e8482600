// The grid's columns on a laptop and on a large screen: everything fits
// without the user asking for more, the concept takes the free width,
// columns are resized by dragging or from the keyboard and the width is remembered, the file's
// own columns can be shown, row backgrounds cover the whole row. Screenshots
// of the main states at 1366×768 and 1920×1080.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startServer } from './lib/server.mjs';
import { launch, screenshot } from './lib/browser.mjs';
import { openApp, messageOf, row, shownRows } from './lib/page.mjs';

// How each grid fits: its visible width against the width its columns need,
// every header cell's right edge, and the concept column's width.
async function fit(page, n) {
  return page.$eval(`#grid-${n}`, (g) => {
    const box = g.getBoundingClientRect();
    const cells = [...g.querySelectorAll('.grid-row-head .gc')];
    const concept = g.querySelector('.grid-row-head .c-concept').getBoundingClientRect().width;
    return {
      overflow: g.scrollWidth - g.clientWidth,
      cut: cells.filter((c) => c.getBoundingClientRect().right > box.right + 0.5).map((c) => c.dataset.col),
      concept,
      inViewport: box.right <= document.documentElement.clientWidth,
    };
  });
}

for (const size of [{ width: 1366, height: 768 }, { width: 1920, height: 1080 }]) {
  describe(`layout at ${size.width}×${size.height}`, () => {
    let server;
    let browser;
    let page;
    const shot = (name) => screenshot(page, `${name}-${size.width}`);

    before(async () => {
      server = await startServer();
      browser = await launch(size);
      page = browser.page;
      await openApp(page, server.url);
    });

    after(async () => {
      if (browser) await browser.close();
      if (server) await server.stop();
    });

    test('empty start, then the samples reconciled: every column in sight, the concept widest', async () => {
      await shot('10-inicio');
      await messageOf(page, () => page.click('#btn-sample'));
      await messageOf(page, () => page.click('#btn-auto'));
      for (const n of [1, 2]) {
        const f = await fit(page, n);
        assert.equal(f.overflow, 0, `window ${n} scrolls sideways`);
        assert.deepEqual(f.cut, [], `window ${n} cuts columns`);
        assert.ok(f.inViewport, `window ${n} leaves the screen`);
        const widths = await page.$$eval(`#grid-${n} .grid-row-head .gc`, (cells) => cells.map((c) => c.getBoundingClientRect().width));
        assert.equal(f.concept, Math.max(...widths), 'the concept takes the free width');
        assert.ok(f.concept >= (size.width >= 1920 ? 300 : 130), `concept ${f.concept}px`);
      }
      // The page itself does not scroll sideways.
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth), 0);
      await page.evaluate(() => window.scrollTo(0, 0));
      await shot('11-conciliado');
      await row(page, 1, 'A1_9').click();
      await row(page, 1, 'A1_5').click();
      await row(page, 1, 'A1_6').click();
      await page.evaluate(() => window.scrollTo(0, 0));
      await shot('12-grupo-y-seleccion');
      await page.click('#btn-clear-sel');
    });

    test('text contrast is at least 4.5:1 on every background, reconciled, selected and highlighted rows included', async () => {
      await row(page, 1, 'A1_5').click();
      await row(page, 1, 'A1_9').click();
      const failures = await page.evaluate(() => {
        const parse = (c) => {
          const m = c.match(/rgba?\(([^)]+)\)/);
          if (!m) return null;
          const [r, g, b, a = 1] = m[1].split(/[,\s/]+/).filter(Boolean).map(Number);
          return { r, g, b, a };
        };
        const lum = ({ r, g, b }) => {
          const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
          return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
        };
        const over = (top, under) => ({
          r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a), b: top.b * top.a + under.b * (1 - top.a), a: 1,
        });
        // The colour behind an element: its ancestors' backgrounds, laid one over the other.
        const background = (el) => {
          const layers = [];
          for (let e = el; e; e = e.parentElement) {
            const c = parse(getComputedStyle(e).backgroundColor);
            if (c && c.a > 0) { layers.push(c); if (c.a >= 1) break; }
          }
          let bg = { r: 255, g: 255, b: 255, a: 1 };
          for (const c of layers.reverse()) bg = over(c, bg);
          return bg;
        };
        const out = [];
        const seen = new Set();
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let t = walker.nextNode(); t; t = walker.nextNode()) {
          const el = t.parentElement;
          if (!t.textContent.trim() || seen.has(el)) continue;
          seen.add(el);
          if (el.closest('[hidden], template, dialog:not([open]), .visually-hidden, .pill-text, :disabled, .is-disabled, .print-view')) continue;
          const box = el.getBoundingClientRect();
          const style = getComputedStyle(el);
          if (!box.width || !box.height || style.visibility === 'hidden' || style.display === 'none') continue;
          const bg = background(el);
          const fg = over(parse(style.color), bg);
          const [hi, lo] = [lum(fg), lum(bg)].sort((x, y) => y - x);
          const ratio = (hi + 0.05) / (lo + 0.05);
          const size = parseFloat(style.fontSize);
          const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
          if (ratio < (large ? 3 : 4.5)) out.push(`${ratio.toFixed(2)} ${el.className || el.tagName}: ${t.textContent.trim().slice(0, 30)}`);
        }
        return out;
      });
      assert.deepEqual(failures, []);
      await page.click('#btn-clear-sel');
      await page.click('#gf-close');
    });

    test('a dragged column keeps its width after a reload; a wide row keeps its background to the end', async () => {
      const handle = await page.$('#grid-1 .grid-row-head [data-col=ref] .col-resize');
      const box = await handle.boundingBox();
      const before = await page.$eval('#grid-1 .grid-row-head [data-col=ref]', (c) => c.getBoundingClientRect().width);
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + 400, box.y + box.height / 2, { steps: 4 });
      await page.mouse.up();
      const after = await page.$eval('#grid-1 .grid-row-head [data-col=ref]', (c) => c.getBoundingClientRect().width);
      assert.ok(Math.abs(after - before - 400 + box.width / 2) < 6, `from ${before} to ${after}`);
      assert.ok((await fit(page, 1)).overflow > 0, 'now wider than the window, by the user\'s choice');

      // Scrolled to the far right, a reconciled row's background reaches the last column.
      await page.$eval('#grid-1', (g) => { g.scrollLeft = g.scrollWidth; });
      const ends = await page.$eval('#grid-1 .grid-row[data-id="A1_1"]', (r) => ({
        row: r.getBoundingClientRect().right,
        last: r.lastElementChild.getBoundingClientRect().right,
        bg: getComputedStyle(r).backgroundColor,
      }));
      assert.ok(ends.row >= ends.last - 0.5, `row ends at ${ends.row}, its last cell at ${ends.last}`);
      assert.notEqual(ends.bg, 'rgba(0, 0, 0, 0)');

      await page.reload();
      await page.waitForSelector('#grid-1 .grid-row[data-id="A1_1"]');
      const kept = await page.$eval('#grid-1 .grid-row-head [data-col=ref]', (c) => c.getBoundingClientRect().width);
      assert.ok(Math.abs(kept - after) < 1, `width after reload ${kept}, before ${after}`);
      assert.equal((await fit(page, 2)).overflow, 0, 'the other window is untouched');
    });

    test('a column border moved with the arrow keys keeps its width after a reload; Home gives the usual width back', async () => {
      const width = () => page.$eval('#grid-2 .grid-row-head [data-col=date]', (c) => c.getBoundingClientRect().width);
      const usual = await width();
      await page.focus('#grid-2 .grid-row-head [data-resize=date]');
      assert.equal(await page.getAttribute('#grid-2 [data-resize=date]', 'role'), 'separator');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Shift+ArrowRight');
      assert.equal(await width(), usual + 48);
      await page.keyboard.press('ArrowLeft');
      assert.equal(await width(), usual + 40);
      assert.equal(await page.evaluate(() => document.activeElement.dataset.resize), 'date', 'the border keeps the focus');
      assert.equal(await page.getAttribute('#grid-2 [data-resize=date]', 'aria-valuenow'), String(Math.round(usual + 40)));
      // The grid below neither scrolled nor changed its selection.
      assert.equal(await page.$eval('#grid-2', (g) => g.scrollTop), 0);
      assert.equal(await page.$$eval('#grid-2 .grid-row.is-selected', (r) => r.length), 0);

      await page.reload();
      await page.waitForSelector('#grid-2 .grid-row[data-id="A2_1"]');
      assert.equal(await width(), usual + 40, 'remembered like a dragged width');
      await page.focus('#grid-2 .grid-row-head [data-resize=date]');
      await page.keyboard.press('Home');
      assert.equal(await width(), usual);
      await page.reload();
      await page.waitForSelector('#grid-2 .grid-row[data-id="A2_1"]');
      assert.equal(await width(), usual);
      assert.equal((await fit(page, 2)).overflow, 0);
    });

    test('the chooser shows the file\'s own columns and hides optional ones; reset restores the fit', async () => {
      await page.click('#win-1 .col-menu summary');
      await page.click('#win-1 [data-role=col-reset]');
      assert.equal((await fit(page, 1)).overflow, 0, 'reset gives back the widths that fit');
      const fileCols = await page.$$eval('#win-1 [data-role=col-file] input', (els) => els.map((e) => e.dataset.file));
      assert.deepEqual(fileCols, ['Fecha', 'Asiento', 'Concepto', 'Nro_Comprobante', 'Debe', 'Haber']);
      await page.check('#win-1 [data-role=col-file] input[data-file=Nro_Comprobante]');
      await page.uncheck('#win-1 [data-role=col-builtin] input[data-builtin=id]');
      await page.waitForFunction(() => document.querySelector('#grid-1 .grid-row[data-id="A1_1"] .c-extra')?.textContent === 'REC-901');
      assert.equal(await page.$('#grid-1 .grid-row-head [data-col=id]'), null);
      assert.equal(await page.isDisabled('#win-1 [data-role=col-builtin] input[data-builtin=concept]'), true, 'the concept stays');
      await page.keyboard.press('Escape');
      assert.equal(await page.getAttribute('#win-1 .col-menu', 'open'), null);
      await page.evaluate(() => window.scrollTo(0, 0));
      await shot('13-columna-del-archivo');

      // Still there after a reload.
      await page.reload();
      await page.waitForFunction(() => document.querySelector('#grid-1 .grid-row[data-id="A1_1"] .c-extra')?.textContent === 'REC-901');
      assert.equal((await shownRows(page, 1)).find((r) => r.id === 'A1_1').status, 'Conciliado');

      await page.click('#win-1 .col-menu summary');
      await page.click('#win-1 [data-role=col-reset]');
      await page.keyboard.press('Escape');
      assert.equal(await page.$('#grid-1 .c-extra'), null);
      assert.equal((await fit(page, 1)).overflow, 0);
      assert.deepEqual(browser.problems, []);
    });
  });
}
