// The body of POST /api/upload: {"file_num":N,"filename":"…","content_b64":"…"}
// put together as a Blob around the file's Base64 text, which needs no
// escaping. The file is read and encoded a piece at a time, each piece a
// multiple of three bytes so that the pieces' Base64 texts join into the
// whole file's; the work runs in a worker (upload-worker.js), off the page.

export const PIECE = 3 << 20;  // bytes read and encoded at a time

// Base64 of some bytes, without building one character per byte in a
// single call (String.fromCharCode takes a bounded number of arguments).
export function base64OfBytes(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, Math.min(bytes.length, i + 0x8000)));
  }
  return btoa(binary);
}

// The body's parts for `file` (a Blob with a name), reporting the share
// read so far; `readPiece(blob)` resolves to the bytes of a piece.
export async function uploadBodyParts({ fileNum, filename, file, onProgress, readPiece }) {
  const parts = [`{"file_num":${JSON.stringify(fileNum)},"filename":${JSON.stringify(filename)},"content_b64":"`];
  for (let start = 0; start < file.size; start += PIECE) {
    const end = Math.min(file.size, start + PIECE);
    parts.push(base64OfBytes(await readPiece(file.slice(start, end))));
    if (onProgress) onProgress(end / file.size);
  }
  parts.push('"}');
  return parts;
}
