// Long pieces of work written as generators that yield where a pause may
// go: run at once (runSync), or a slice of at most SLICE_MS at a time with
// the page free to paint and answer in between (runInSlices).

export const SLICE_MS = 20;

let sliceStart = 0;
let slicing = false;

// Whether the current slice has run long enough; loops call it every few
// thousand iterations and yield when it says so.
export function overdue() {
  return slicing && performance.now() - sliceStart > SLICE_MS;
}

// Hands the page back to the browser until its next turn.
export function pause() {
  if (globalThis.scheduler && typeof globalThis.scheduler.yield === 'function') return globalThis.scheduler.yield();
  return new Promise((resolve) => { setTimeout(resolve, 0); });
}

export function runSync(steps) {
  const was = slicing;
  slicing = false;
  try {
    for (;;) {
      const { value, done } = steps.next();
      if (done) return value;
    }
  } finally {
    slicing = was;
  }
}

// Runs `steps` a slice at a time. `cancelled()` is asked after every pause:
// when it says so the work stops and the promise resolves to `undefined`
// with `{ cancelled: true }` as its second field.
export async function runInSlices(steps, cancelled = () => false) {
  for (;;) {
    slicing = true;
    sliceStart = performance.now();
    let step;
    try {
      step = steps.next();
    } finally {
      slicing = false;
    }
    if (step.done) return { value: step.value, cancelled: false };
    await pause();
    if (cancelled()) { steps.return(); return { value: undefined, cancelled: true }; }
  }
}

// Sorts `idx` (a Uint32Array of record indices) by `cmp`, which must never
// call two different indices equal; sorted runs merged pairwise, so the work
// can stop between any two comparisons.
export function* sortSteps(idx, cmp) {
  const n = idx.length;
  const RUN = 2048;
  for (let a = 0; a < n; a += RUN) {
    idx.subarray(a, Math.min(n, a + RUN)).sort(cmp);
    if (overdue()) yield;
  }
  let src = idx;
  let dst = new Uint32Array(n);
  let work = 0;
  for (let width = RUN; width < n; width *= 2) {
    for (let lo = 0; lo < n; lo += 2 * width) {
      const mid = Math.min(n, lo + width);
      const hi = Math.min(n, lo + 2 * width);
      // Two runs already in order (a column sorted in the file) are copied.
      if (mid >= hi || cmp(src[mid - 1], src[mid]) <= 0) {
        dst.set(src.subarray(lo, hi), lo);
        continue;
      }
      let i = lo;
      let j = mid;
      let k = lo;
      while (i < mid && j < hi) {
        dst[k++] = cmp(src[j], src[i]) < 0 ? src[j++] : src[i++];
        if ((++work & 2047) === 0 && overdue()) yield;
      }
      while (i < mid) dst[k++] = src[i++];
      while (j < hi) dst[k++] = src[j++];
    }
    [src, dst] = [dst, src];
  }
  if (src !== idx) idx.set(src);
}
