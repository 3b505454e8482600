// Talking to the local server: JSON requests, the upload with progress and
// the downloads. Every failure becomes an ApiError whose message is a
// readable Spanish sentence (the server's own "error" when it sent one).

export class ApiError extends Error {
  constructor(message, status = 0) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

const NETWORK_ERROR = 'No se pudo conectar con el servidor. Verifique que la aplicación siga abierta.';

// The error pages of the server carry the reason in the status line and in
// a "Message: ..." paragraph; take whichever is there.
export function reasonFromErrorPage(statusText, html) {
  if (typeof html === 'string' && html) {
    const m = /Message:\s*([^<]*)/i.exec(html);
    if (m) {
      const text = decodeEntities(m[1]).trim().replace(/\.$/, '');
      if (text) return text;
    }
  }
  return (statusText || '').trim();
}

function decodeEntities(text) {
  return text
    .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
    .replace(/&#x27;|&#39;/g, "'").replace(/&amp;/g, '&');
}

// Turns a finished reply (status, reason, body text) into the parsed JSON
// object or an ApiError.
export function interpretReply(status, statusText, text) {
  if (!text || !text.trim()) {
    throw new ApiError(status
      ? `El servidor respondió sin contenido (HTTP ${status}).`
      : 'El servidor cerró la conexión sin responder. La solicitud no se pudo completar.', status);
  }
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    const reason = reasonFromErrorPage(statusText, text);
    throw new ApiError(reason ? `El servidor respondió ${status}: ${reason}` : `Respuesta inesperada del servidor (HTTP ${status}).`, status);
  }
  if (data && typeof data === 'object' && data.success === false) {
    throw new ApiError(data.error || `La operación fue rechazada (HTTP ${status}).`, status);
  }
  if (status >= 400) {
    throw new ApiError((data && data.error) || `Error del servidor (HTTP ${status}).`, status);
  }
  return data;
}

export async function requestJson(method, path, body) {
  let res;
  try {
    res = await fetch(path, {
      method,
      headers: body !== undefined ? { 'Content-Type': 'application/json' } : undefined,
      body: body !== undefined ? JSON.stringify(body) : undefined,
      cache: 'no-store',
    });
  } catch {
    throw new ApiError(NETWORK_ERROR);
  }
  let text;
  try {
    text = await res.text();
  } catch {
    throw new ApiError('La respuesta del servidor se interrumpió.', res.status);
  }
  return interpretReply(res.status, res.statusText, text);
}

export const getState = () => requestJson('GET', '/api/state');
export const post = (path, body = {}) => requestJson('POST', path, body);

// Reads a File as Base64 without blocking the page: the browser encodes it
// natively (data URL) and reports progress while it reads.
export function readAsBase64(file, onProgress) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onprogress = (e) => { if (e.lengthComputable && onProgress) onProgress(e.loaded / e.total); };
    reader.onerror = () => reject(new ApiError(`No se pudo leer el archivo «${file.name}».`));
    reader.onload = () => {
      const url = String(reader.result || '');
      const comma = url.indexOf(',');
      resolve(comma >= 0 ? url.slice(comma + 1) : '');
    };
    reader.readAsDataURL(file);
  });
}

// The upload body for `file` as a Blob (see upload-body.js), built in a
// worker so that encoding a file of tens of megabytes never holds the page;
// on the page itself, a piece at a time, when no worker can run.
let uploadWorker;
let uploadSeq = 0;
const uploadJobs = new Map();

function bodyWorker() {
  if (uploadWorker !== undefined) return uploadWorker;
  try {
    uploadWorker = new Worker(new URL('./upload-worker.js', import.meta.url), { type: 'module' });
    uploadWorker.onmessage = (e) => {
      const job = uploadJobs.get(e.data.id);
      if (!job) return;
      if (e.data.progress !== undefined) { if (job.onProgress) job.onProgress(e.data.progress); return; }
      uploadJobs.delete(e.data.id);
      if (e.data.body) job.resolve(e.data.body);
      else job.reject(new ApiError(`No se pudo leer el archivo «${job.filename}».`));
    };
    uploadWorker.onerror = () => {
      uploadWorker = null;
      for (const job of uploadJobs.values()) job.fallback();
      uploadJobs.clear();
    };
  } catch {
    uploadWorker = null;
  }
  return uploadWorker;
}

async function bodyOnPage({ fileNum, filename, file, onProgress }) {
  const { uploadBodyParts } = await import('./upload-body.js');
  try {
    const parts = await uploadBodyParts({
      fileNum, filename, file, onProgress,
      readPiece: async (blob) => {
        await new Promise((resolve) => { setTimeout(resolve, 0); });  // the page answers between pieces
        return new Uint8Array(await blob.arrayBuffer());
      },
    });
    return new Blob(parts, { type: 'application/json' });
  } catch {
    throw new ApiError(`No se pudo leer el archivo «${filename}».`);
  }
}

export function uploadBody({ fileNum, file, onProgress }) {
  const args = { fileNum, filename: file.name, file, onProgress };
  const worker = bodyWorker();
  if (!worker) return bodyOnPage(args);
  return new Promise((resolve, reject) => {
    const id = ++uploadSeq;
    uploadJobs.set(id, { resolve, reject, onProgress, filename: file.name, fallback: () => bodyOnPage(args).then(resolve, reject) });
    worker.postMessage({ id, fileNum, filename: file.name, file });
  });
}

// POST /api/upload of a body from uploadBody, with progress of the bytes
// sent. `onSent` is called when the body has left the browser and the
// server starts reading the file.
export function uploadFile({ body, onProgress, onSent }) {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('POST', '/api/upload');
    xhr.setRequestHeader('Content-Type', 'application/json');
    xhr.upload.onprogress = (e) => { if (e.lengthComputable && onProgress) onProgress(e.loaded / e.total); };
    xhr.upload.onload = () => { if (onSent) onSent(); };
    xhr.onerror = () => reject(new ApiError(NETWORK_ERROR));
    xhr.onabort = () => reject(new ApiError('La carga fue cancelada.'));
    xhr.onload = () => {
      try {
        resolve(interpretReply(xhr.status, xhr.statusText, xhr.responseText));
      } catch (err) {
        reject(err);
      }
    };
    xhr.send(body);
  });
}

// File name from a Content-Disposition header (attachment; filename="x").
export function filenameFromDisposition(header, fallback) {
  if (header) {
    const m = /filename\*?=(?:UTF-8'')?"?([^";]+)"?/i.exec(header);
    if (m) return m[1].trim();
  }
  return fallback;
}

// Reasons that the export requests give in English, shown in Spanish.
const EXPORT_REASONS = {
  'No data to export': 'No hay datos para exportar: cargue al menos un archivo.',
};

// Fetches a download. On success returns { blob, filename }; when the server
// answers with its error page the reason becomes the ApiError's message.
export async function fetchDownload(path, fallbackName) {
  let res;
  try {
    res = await fetch(path, { cache: 'no-store' });
  } catch {
    throw new ApiError(NETWORK_ERROR);
  }
  if (!res.ok) {
    let body = '';
    try { body = await res.text(); } catch { /* the reason line is enough */ }
    const reason = reasonFromErrorPage(res.statusText, body);
    const readable = EXPORT_REASONS[reason] || reason || `Error del servidor (HTTP ${res.status}).`;
    throw new ApiError(readable, res.status);
  }
  const blob = await res.blob();
  if (!blob.size) throw new ApiError('El servidor devolvió un archivo vacío.', res.status);
  return { blob, filename: filenameFromDisposition(res.headers.get('Content-Disposition'), fallbackName) };
}

export function saveBlob(blob, filename) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = filename;
  a.hidden = true;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
