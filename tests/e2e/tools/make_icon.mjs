// Draws the application icon (the same mark as the page header: a navy tile
// with two columns of ledger lines and a green tick) and writes it as a
// Windows ICO with 16, 32 and 48 pixel images (32-bit BMP with alpha).
//   node tests/e2e/tools/make_icon.mjs [output.ico]

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2] || path.resolve(here, '..', '..', '..', 'app_icon.ico');

const NAVY = [0x1F, 0x4E, 0x79];
const WHITE = [0xFF, 0xFF, 0xFF];
const GREEN = [0x8F, 0xD6, 0x94];

// Shapes in a 32×32 design space, painted in order.
function roundRect(x, y, w, h, r) {
  return (px, py) => {
    const cx = Math.min(Math.max(px, x + r), x + w - r);
    const cy = Math.min(Math.max(py, y + r), y + h - r);
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r && px >= x && px <= x + w && py >= y && py <= y + h;
  };
}
function segment(ax, ay, bx, by, halfWidth) {
  return (px, py) => {
    const dx = bx - ax, dy = by - ay;
    const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
    return (px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2 <= halfWidth * halfWidth;
  };
}
const SHAPES = [
  { test: roundRect(1, 1, 30, 30, 7), color: NAVY, alpha: 1 },
  { test: roundRect(6, 8, 8, 2.6, 1.3), color: WHITE, alpha: 1 },
  { test: roundRect(6, 13, 8, 2.6, 1.3), color: WHITE, alpha: 0.8 },
  { test: roundRect(6, 18, 8, 2.6, 1.3), color: WHITE, alpha: 0.6 },
  { test: roundRect(18, 8, 8, 2.6, 1.3), color: WHITE, alpha: 1 },
  { test: roundRect(18, 13, 8, 2.6, 1.3), color: WHITE, alpha: 0.8 },
  { test: segment(11, 23.5, 14.2, 26.5, 1.7), color: GREEN, alpha: 1 },
  { test: segment(14.2, 26.5, 21.5, 19, 1.7), color: GREEN, alpha: 1 },
];

// RGBA pixels of a size×size image, 8×8 samples per pixel.
function render(size) {
  const S = 8;
  const px = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < S; sy++) {
        for (let sx = 0; sx < S; sx++) {
          const u = ((x + (sx + 0.5) / S) / size) * 32;
          const v = ((y + (sy + 0.5) / S) / size) * 32;
          let cr = 0, cg = 0, cb = 0, ca = 0;
          for (const s of SHAPES) {
            if (!s.test(u, v)) continue;
            // "over" compositing of the shape on what is below
            const sa = s.alpha;
            cr = s.color[0] * sa + cr * (1 - sa);
            cg = s.color[1] * sa + cg * (1 - sa);
            cb = s.color[2] * sa + cb * (1 - sa);
            ca = sa + ca * (1 - sa);
          }
          r += cr; g += cg; b += cb; a += ca;
        }
      }
      const n = S * S;
      const i = (y * size + x) * 4;
      const alpha = a / n;
      // premultiplied sums → straight colour
      px[i] = alpha ? Math.round(r / n / alpha) : 0;
      px[i + 1] = alpha ? Math.round(g / n / alpha) : 0;
      px[i + 2] = alpha ? Math.round(b / n / alpha) : 0;
      px[i + 3] = Math.round(alpha * 255);
    }
  }
  return px;
}

function bmpEntry(size) {
  const rgba = render(size);
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(size, 4);
  header.writeInt32LE(size * 2, 8);      // colour rows + mask rows
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(32, 14);
  header.writeUInt32LE(0, 16);
  header.writeUInt32LE(size * size * 4, 20);
  const pixels = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const src = (y * size + x) * 4;
      const dst = ((size - 1 - y) * size + x) * 4;   // bottom-up
      pixels[dst] = rgba[src + 2];
      pixels[dst + 1] = rgba[src + 1];
      pixels[dst + 2] = rgba[src];
      pixels[dst + 3] = rgba[src + 3];
    }
  }
  const maskRow = Math.ceil(size / 32) * 4;
  const mask = Buffer.alloc(maskRow * size);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      if (rgba[(y * size + x) * 4 + 3] === 0) mask[(size - 1 - y) * maskRow + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return Buffer.concat([header, pixels, mask]);
}

const sizes = [16, 32, 48];
const images = sizes.map(bmpEntry);
const dir = Buffer.alloc(6 + 16 * sizes.length);
dir.writeUInt16LE(0, 0);
dir.writeUInt16LE(1, 2);
dir.writeUInt16LE(sizes.length, 4);
let offset = dir.length;
sizes.forEach((size, i) => {
  const e = 6 + 16 * i;
  dir.writeUInt8(size, e);
  dir.writeUInt8(size, e + 1);
  dir.writeUInt8(0, e + 2);
  dir.writeUInt8(0, e + 3);
  dir.writeUInt16LE(1, e + 4);
  dir.writeUInt16LE(32, e + 6);
  dir.writeUInt32LE(images[i].length, e + 8);
  dir.writeUInt32LE(offset, e + 12);
  offset += images[i].length;
});
fs.writeFileSync(out, Buffer.concat([dir, ...images]));
console.log(`${out}: ${sizes.join(', ')} px`);
