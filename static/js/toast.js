// One message at a time, in the top bar, where it covers nothing. It
// closes itself after a while (errors stay longer), waits while the pointer
// or the keyboard is on it, and the next message replaces it. Errors are
// announced assertively.

const ICONS = { success: '✓', error: '!', info: 'i' };
const SHOWN_MS = { success: 6000, info: 6000, error: 15000 };

let timer = 0;
let held = false;
let wired = false;

function schedule(kind) {
  clearTimeout(timer);
  timer = setTimeout(() => { if (held) schedule(kind); else hideToast(); }, SHOWN_MS[kind] || SHOWN_MS.info);
}

function wire(toast) {
  if (wired) return;
  wired = true;
  const hold = () => { held = true; };
  const release = () => { held = false; };
  toast.addEventListener('pointerenter', hold);
  toast.addEventListener('pointerleave', release);
  toast.addEventListener('focusin', hold);
  toast.addEventListener('focusout', release);
}

export function showToast(message, kind = 'info') {
  const toast = document.getElementById('toast');
  const text = document.getElementById('toast-text');
  wire(toast);
  toast.hidden = false;
  toast.dataset.kind = kind;
  toast.setAttribute('role', kind === 'error' ? 'alert' : 'status');
  toast.querySelector('.toast-icon').textContent = ICONS[kind] || ICONS.info;
  text.textContent = message;
  text.title = message;
  // Restart the entrance animation for a replaced message.
  toast.classList.remove('is-new');
  void toast.offsetWidth;
  toast.classList.add('is-new');
  schedule(kind);
}

export function hideToast() {
  clearTimeout(timer);
  const toast = document.getElementById('toast');
  toast.hidden = true;
  toast.dataset.kind = '';
}
