// One message at a time, kept on screen until the user closes it or the
// next message replaces it. Errors are announced assertively.

const ICONS = { success: '✓', error: '!', info: 'i' };

export function showToast(message, kind = 'info') {
  const toast = document.getElementById('toast');
  const text = document.getElementById('toast-text');
  toast.hidden = false;
  toast.dataset.kind = kind;
  toast.setAttribute('role', kind === 'error' ? 'alert' : 'status');
  toast.querySelector('.toast-icon').textContent = ICONS[kind] || ICONS.info;
  text.textContent = message;
  // Restart the entrance animation for a replaced message.
  toast.classList.remove('is-new');
  void toast.offsetWidth;
  toast.classList.add('is-new');
}

export function hideToast() {
  const toast = document.getElementById('toast');
  toast.hidden = true;
  toast.dataset.kind = '';
}
