// The page as a whole: it comes only from the local server, every control
// has a name, focus is visible, the windows sit side by side on a laptop and
// stack on a narrow screen, and "Salir" really ends the program.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startApp, stopApp } from './lib/app.mjs';
import { screenshot } from './lib/browser.mjs';
import { messageOf } from './lib/page.mjs';

describe('page', () => {
  let server;
  let browser;
  let page;

  before(async () => {
    ({ server, browser, page } = await startApp({ viewport: { width: 1280, height: 800 } }));
  });

  after(() => stopApp({ server, browser }));

  test('the page, its modules, its style sheet and its icon are served locally', async () => {
    const res = await page.request.get(`${server.url}/favicon.ico`);
    assert.equal(res.status(), 200);
    const ico = await res.body();
    assert.deepEqual([...ico.subarray(0, 4)], [0, 0, 1, 0], 'ICO header');
    assert.ok(ico.readUInt16LE(4) >= 2, 'several sizes');
    const title = await page.title();
    assert.equal(title, 'Conciliación contable–bancaria');
    assert.equal(await page.getAttribute('html', 'lang'), 'es');
    assert.deepEqual(browser.problems, []);
  });

  test('every control has an accessible name', async () => {
    await messageOf(page, () => page.click('#btn-sample'));
    await page.click('#win-1 [data-role=toggle-mapping]');
    const unnamed = await page.$$eval('button, input, select, [role=grid], [tabindex="0"]', (els) => els
      .filter((el) => {
        const style = getComputedStyle(el);
        if (el.closest('[hidden]') || el.closest('template') || style.display === 'none') return false;
        const byLabel = el.labels && [...el.labels].some((l) => l.textContent.trim());
        const byAria = (el.getAttribute('aria-label') || '').trim()
          || (el.getAttribute('aria-labelledby') || '').split(/\s+/).filter(Boolean)
            .map((id) => document.getElementById(id)?.textContent.trim()).join('');
        const byText = el.tagName === 'BUTTON' && el.textContent.trim();
        const byTitle = (el.getAttribute('title') || '').trim();
        return !(byLabel || byAria || byText || byTitle);
      })
      .map((el) => el.outerHTML.slice(0, 120)));
    assert.deepEqual(unnamed, []);
  });

  test('keyboard focus is visible on buttons, fields and the grid', async () => {
    const ring = async (selector, drawnOn = selector) => {
      await page.focus(selector);
      return page.$eval(drawnOn, (el) => {
        const s = getComputedStyle(el);
        return s.boxShadow !== 'none' || (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0);
      });
    };
    // Focus from the keyboard (Tab) so that :focus-visible applies.
    await page.focus('#btn-sample');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    for (const sel of ['#btn-sample', '#tolerance', '#match-by-ref', '#grid-1', '#map-1-date_col', '#win-2 [data-role=search]',
      '#win-1 [data-role=toggle-preview]']) {
      assert.equal(await ring(sel), true, `${sel} shows focus`);
    }
    // The file input is hidden; its focus is drawn on the button-like label.
    assert.equal(await ring('#file-1', '#win-1 [data-upload-label]'), true, 'upload button shows focus');
    // The grid's keyboard cursor is drawn on the active row.
    await page.focus('#grid-1');
    await page.keyboard.press('ArrowDown');
    const active = await page.$eval('#grid-1', (g) => g.getAttribute('aria-activedescendant'));
    assert.ok(active, 'the grid names its active row');
    const outlined = await page.$eval(`#${active}`, (r) => getComputedStyle(r).outlineStyle !== 'none');
    assert.equal(outlined, true);
  });

  test('at 1280×800 the two windows sit side by side without sideways scrolling', async () => {
    const a = await page.locator('#win-1').boundingBox();
    const b = await page.locator('#win-2').boundingBox();
    assert.ok(b.x > a.x + a.width - 1, 'window 2 to the right of window 1');
    assert.ok(Math.abs(a.y - b.y) < 1, 'same top');
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `page wider than the screen by ${overflow}px`);
    await page.evaluate(() => window.scrollTo(0, 0));
    await screenshot(page, '07-escritorio-1280');
  });

  test('on a narrow screen the windows stack', async () => {
    await page.setViewportSize({ width: 820, height: 1000 });
    const a = await page.locator('#win-1').boundingBox();
    const b = await page.locator('#win-2').boundingBox();
    assert.ok(b.y >= a.y + a.height - 1, 'window 2 below window 1');
    assert.ok(Math.abs(a.x - b.x) < 1);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `page wider than the screen by ${overflow}px`);
    await screenshot(page, '08-pantalla-angosta');
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('closing asks first, then stops the program and says so', async () => {
    await page.click('#btn-shutdown');
    await page.waitForSelector('#confirm-dialog[open]');
    // The test server saves its sessions: closing loses nothing.
    assert.match(await page.textContent('#confirm-dialog'), /queda guardada/);
    await page.click('#confirm-cancel');
    assert.equal(server.proc.exitCode, null, 'still running after cancelling');
    const res = await page.request.get(`${server.url}/api/state`);
    assert.equal(res.status(), 200);

    await page.click('#btn-shutdown');
    await page.click('#confirm-ok');
    await page.waitForSelector('.closed h1');
    assert.equal((await page.textContent('.closed h1')).trim(), 'La aplicación se cerró');
    assert.match(await page.textContent('.closed'), /Cerrando aplicación\.\.\./);
    await screenshot(page, '09-aplicacion-cerrada');
    const exit = await Promise.race([server.exited, new Promise((r) => setTimeout(() => r(null), 5000))]);
    assert.deepEqual(exit, { code: 0, signal: null });
    assert.deepEqual(browser.problems, []);
  });
});
