// Reads large JSON replies off the page's main thread: fetches the URL,
// parses the reply and hands the result back. Amount columns travel as
// Float64Array buffers, which move to the page without being copied; a
// changes reply travels packed (packChanges), since copying many small
// objects into the page is itself a long task there.

import { packChanges } from './changes-packed.js';

self.onmessage = async (e) => {
  const { id, url, pack } = e.data;
  try {
    const res = await fetch(url, { cache: 'no-store' });
    const text = await res.text();
    let data;
    try {
      data = JSON.parse(text);
    } catch {
      self.postMessage({ id, error: { status: res.status, statusText: res.statusText, text: text.slice(0, 4000) } });
      return;
    }
    if (!res.ok || (data && data.success === false)) {
      self.postMessage({ id, error: { status: res.status, statusText: res.statusText, text } });
      return;
    }
    const transfer = [];
    const cols = data && data.columns;
    if (cols && typeof cols === 'object') {
      for (const key of ['amount', 'abs_amount']) {
        if (Array.isArray(cols[key])) {
          const arr = Float64Array.from(cols[key], (v) => (v === null ? NaN : v));
          cols[key] = arr;
          transfer.push(arr.buffer);
        }
      }
    }
    if (pack === 'changes') data = packChanges(data, transfer);
    self.postMessage({ id, data }, transfer);
  } catch (err) {
    self.postMessage({ id, error: { status: 0, network: true, text: String(err && err.message ? err.message : err) } });
  }
};
