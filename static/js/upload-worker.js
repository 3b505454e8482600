// Builds the body of an upload off the page's main thread (upload-body.js)
// and hands it back as a Blob, which crosses to the page without a copy.

import { uploadBodyParts } from './upload-body.js';

self.onmessage = async (e) => {
  const { id, fileNum, filename, file } = e.data;
  try {
    const parts = await uploadBodyParts({
      fileNum,
      filename,
      file,
      readPiece: async (blob) => new Uint8Array(await blob.arrayBuffer()),
      onProgress: (fraction) => self.postMessage({ id, progress: fraction }),
    });
    self.postMessage({ id, body: new Blob(parts, { type: 'application/json' }) });
  } catch (err) {
    self.postMessage({ id, error: String(err && err.message ? err.message : err) });
  }
};
