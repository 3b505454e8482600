// The sample pair worked from the keyboard alone: shortcuts to reach each
// grid, select, match, undo and run the automatic pass; focus goes back to
// where the user was after every action; the help dialog lists it all.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startApp, stopApp } from './lib/app.mjs';
import { screenshot } from './lib/browser.mjs';
import { messageOf, field, rowInfo, shownRows } from './lib/page.mjs';

describe('keyboard only', () => {
  let server;
  let browser;
  let page;
  const focused = () => page.evaluate(() => {
    const el = document.activeElement;
    return el ? (el.id || el.className || el.tagName) : null;
  });
  const press = async (...keys) => { for (const k of keys) await page.keyboard.press(k); };

  before(async () => {
    ({ server, browser, page } = await startApp({ viewport: { width: 1366, height: 768 } }));
  });

  after(() => stopApp({ server, browser }));

  test('load and run the automatic pass; focus stays on the control used', async () => {
    await page.focus('#btn-sample');
    const loaded = await messageOf(page, () => page.keyboard.press('Enter'));
    assert.equal(loaded.kind, 'success');
    assert.equal(await focused(), 'btn-sample', 'back on the button after the action');
    // "A" runs the automatic pass from anywhere outside a text field.
    const auto = await messageOf(page, () => page.keyboard.press('a'));
    assert.equal(auto.text, 'Conciliación automática ejecutada: se crearon 8 grupos de cruce.');
    assert.equal(await field(page, 'total_groups'), '8');
  });

  test('select in both grids, match with "C", undo with "D", all without the mouse', async () => {
    await press('1');
    assert.equal(await focused(), 'grid-1');
    // A1_5, A1_6 and A1_7 are the fifth to seventh rows.
    await press('Home', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Space', 'Shift+ArrowDown', 'Shift+ArrowDown');
    assert.deepEqual((await shownRows(page, 1)).filter((r) => r.selected).map((r) => r.id), ['A1_5', 'A1_6', 'A1_7']);
    await press('2');
    assert.equal(await focused(), 'grid-2');
    await press('Home', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Space');
    assert.equal((await rowInfo(page, 2, 'A2_5')).selected, true);
    assert.equal(await page.isEnabled('#btn-manual'), true);

    const match = await messageOf(page, () => page.keyboard.press('c'));
    assert.deepEqual(match, { text: 'Partidas conciliadas exitosamente con identificador M-0009.', kind: 'success' });
    assert.equal(await focused(), 'grid-2', 'focus back in the grid the user was in');
    assert.equal((await page.textContent('#gf-id')).trim(), 'M-0009', 'the new group is highlighted');
    await screenshot(page, '14-teclado-grupo-nuevo-1366');

    const undo = await messageOf(page, () => page.keyboard.press('d'));
    assert.deepEqual(undo, { text: 'Grupo M-0009 desvinculado.', kind: 'success' });
    assert.equal(await focused(), 'grid-2');
    assert.equal((await rowInfo(page, 2, 'A2_5')).status, 'Pendiente');

    // Space on a reconciled row shows its group; "D" undoes that one.
    await press('Home', 'Space');
    assert.equal((await page.textContent('#gf-id')).trim(), 'M-0001');
    assert.equal((await rowInfo(page, 2, 'A2_1')).selected, false);
    await messageOf(page, () => page.keyboard.press('d'));
    assert.equal((await rowInfo(page, 1, 'A1_1')).status, 'Pendiente');
    assert.equal(await focused(), 'grid-2');
  });

  test('"X" clears both selections, "/" searches the current window, "G" reaches the groups', async () => {
    await press('1', 'Home', 'Space', '2', 'End', 'Space');
    assert.equal(await page.isEnabled('#btn-clear-sel'), true);
    await press('x');
    assert.equal(await page.isDisabled('#btn-clear-sel'), true);
    assert.equal((await page.textContent('#sel-total-1')).trim(), '$ 0,00 (0)');
    await press('/');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.win').id), 'win-2');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.role), 'search');
    // Letters typed in a text field stay there.
    await page.keyboard.type('ca');
    assert.equal(await page.inputValue('#win-2 [data-role=search]'), 'ca');
    assert.equal(await field(page, 'total_groups'), '7', 'no shortcut ran');
    await page.fill('#win-2 [data-role=search]', '');
    await press('Escape', 'Tab');
    await press('g');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('group-pick')), true);
    // Undoing from the list leaves focus in the list, never on a recycled row's undo button.
    await press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('group-undo')), true);
    const id = await page.evaluate(() => document.activeElement.dataset.undo);
    const msg = await messageOf(page, () => page.keyboard.press('Enter'));
    assert.equal(msg.text, `Grupo ${id} desvinculado.`);
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('group-pick')), true);
  });

  test('"?" opens the list of shortcuts; closing it returns focus', async () => {
    await press('1');
    await press('?');
    assert.equal(await page.isVisible('#help-dialog'), true);
    const rows = await page.$$eval('#help-dialog tbody tr', (r) => r.length);
    assert.ok(rows >= 10, `${rows} shortcuts listed`);
    await screenshot(page, '15-atajos-1366');
    await press('Escape');
    assert.equal(await page.isVisible('#help-dialog'), false);
    assert.equal(await focused(), 'grid-1');
    assert.deepEqual(browser.problems, []);
  });
});
