// Helpers that drive the page the way a user does and read back what it
// shows.

import assert from 'node:assert/strict';

export async function openApp(page, url) {
  await page.goto(url + '/');
  await page.waitForSelector('#sum-1 [data-field=total_records_1]');
  await waitIdle(page);
}

export async function waitIdle(page, timeout = 60_000) {
  await page.waitForFunction(() => !document.body.classList.contains('is-busy'), null, { timeout });
}

// Runs `action`, then waits for the message it produces. Any earlier message
// is dismissed first so that a stale one cannot be mistaken for the answer.
export async function messageOf(page, action, { timeout = 60_000 } = {}) {
  await page.evaluate(() => {
    const t = document.getElementById('toast');
    t.hidden = true;
    t.dataset.kind = '';
    document.getElementById('toast-text').textContent = '';
  });
  await action();
  await page.waitForSelector('#toast:not([hidden])', { timeout });
  await waitIdle(page, timeout);
  return page.evaluate(() => ({
    text: document.getElementById('toast-text').textContent,
    kind: document.getElementById('toast').dataset.kind,
  }));
}

export async function confirm(page) {
  await page.waitForSelector('#confirm-dialog[open]');
  await page.click('#confirm-ok');
}

export async function field(page, name) {
  return (await page.textContent(`[data-field=${name}]`)).trim();
}

export async function fields(page, names) {
  const out = {};
  for (const n of names) out[n] = await field(page, n);
  return out;
}

export function row(page, n, id) {
  return page.locator(`#grid-${n} .grid-body .grid-row[data-id="${id}"]`);
}

// The records of a window as the grid shows them: id → { status, match, amount }.
export async function shownRows(page, n) {
  return page.$$eval(`#grid-${n} .grid-body .grid-row`, (rows) => rows.map((r) => ({
    id: r.dataset.id,
    date: r.querySelector('.c-date').textContent,
    amount: r.querySelector('.c-amount').textContent,
    status: r.querySelector('.c-status .pill-text').textContent,
    match: r.querySelector('.c-match').textContent,
    selected: r.getAttribute('aria-selected') === 'true',
    highlight: r.classList.contains('is-highlight'),
  })));
}

export async function rowInfo(page, n, id) {
  const rows = await shownRows(page, n);
  const found = rows.find((r) => r.id === id);
  assert.ok(found, `row ${id} is not shown in window ${n}`);
  return found;
}

export async function groupIds(page) {
  return page.$$eval('#groups-list .group-row', (rows) => rows
    .sort((a, b) => Number(a.getAttribute('aria-posinset')) - Number(b.getAttribute('aria-posinset')))
    .map((r) => r.dataset.group));
}

// Waits until window n shows the rows of its last filter, search or order
// (a large window works them out a slice at a time, marked aria-busy).
export async function settled(page, n, timeout = 60_000) {
  await page.waitForFunction((k) => !document.getElementById(`grid-${k}`).hasAttribute('aria-busy'), n, { timeout });
}

export async function setFilter(page, n, value) {
  await page.check(`#win-${n} input[name=filter-${n}][value=${value}]`);
  await settled(page, n);
}

export async function search(page, n, text) {
  await page.fill(`#win-${n} [data-role=search]`, text);
  await page.press(`#win-${n} [data-role=search]`, 'Enter');
  await settled(page, n);
}

export async function sortBy(page, n, key) {
  await page.click(`#grid-${n} .sort-btn[data-sort=${key}]`);
  await settled(page, n);
}

export async function footer(page, n) {
  return (await page.textContent(`#win-${n} [data-role=view-info]`)).trim();
}
