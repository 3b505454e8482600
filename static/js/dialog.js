// Confirmation in a modal dialog; resolves true when the user accepts.

export function confirmAction(title, text, okLabel = 'Aceptar') {
  const dialog = document.getElementById('confirm-dialog');
  document.getElementById('confirm-title').textContent = title;
  document.getElementById('confirm-text').textContent = text;
  document.getElementById('confirm-ok').textContent = okLabel;
  const opener = document.activeElement;
  return new Promise((resolve) => {
    dialog.returnValue = '';
    const done = () => {
      dialog.removeEventListener('close', done);
      if (opener && typeof opener.focus === 'function' && document.contains(opener)) opener.focus();
      resolve(dialog.returnValue === 'ok');
    };
    dialog.addEventListener('close', done);
    dialog.showModal();
    document.getElementById('confirm-cancel').focus();
  });
}
