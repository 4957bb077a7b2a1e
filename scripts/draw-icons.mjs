#!/usr/bin/env node
// Draws the program's logos from simple shapes, so the images are ours and can be redrawn:
// frontend/images/iconw.png (white mark on a transparent background, 128 x 128),
// frontend/images/icon.png (the mark on a rounded tile, 128 x 128) and the window icon
// app/resources/window-icon.rgba (the tile at 147 x 147, raw RGBA rows, 86,436 bytes).
// Run: node scripts/draw-icons.mjs
import { mkdirSync, writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { fileURLToPath } from "node:url";
import path from "node:path";

const BASE = 128; // the shapes below are laid out on a 128-unit square
const SAMPLES = 4; // supersampling per axis for smooth edges

function crcTable() {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
}
const CRC = crcTable();
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "ascii");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function encodePng(rgba, size) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y += 1) {
    raw[y * (size * 4 + 1)] = 0;
    rgba.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function roundedBox(x, y, cx, cy, hw, hh, r) {
  const qx = Math.abs(x - cx) - hw + r;
  const qy = Math.abs(y - cy) - hh + r;
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
}

// The mark: a wallet body (rounded ring) with a clasp tab and a bold chevron inside.
function insideMark(x, y) {
  const body = roundedBox(x, y, 64, 68, 44, 34, 12);
  const ring = body <= 0 && body >= -9;
  const clasp = roundedBox(x, y, 96, 68, 14, 11, 5) <= 0 && roundedBox(x, y, 96, 68, 5, 3, 2) > 0;
  const flap = roundedBox(x, y, 58, 30, 30, 5, 4) <= 0;
  // chevron pointing right, stroke 9
  const d1 = Math.abs((x - 42) * 0.6 - (y - 52) * 0.8);
  const d2 = Math.abs((x - 42) * 0.6 + (y - 84) * 0.8);
  const chevron = x >= 40 && x <= 60 && ((y <= 68 && d1 <= 4.5) || (y > 68 && d2 <= 4.5));
  return ring || clasp || flap || chevron;
}

function draw(tile, size) {
  const rgba = Buffer.alloc(size * size * 4);
  const scale = BASE / size;
  for (let py = 0; py < size; py += 1) {
    for (let px = 0; px < size; px += 1) {
      let mark = 0;
      let back = 0;
      for (let sy = 0; sy < SAMPLES; sy += 1) {
        for (let sx = 0; sx < SAMPLES; sx += 1) {
          const x = (px + (sx + 0.5) / SAMPLES) * scale;
          const y = (py + (sy + 0.5) / SAMPLES) * scale;
          if (insideMark(x, y)) mark += 1;
          if (roundedBox(x, y, 64, 64, 64, 64, 26) <= 0) back += 1;
        }
      }
      const n = SAMPLES * SAMPLES;
      const i = (py * size + px) * 4;
      if (!tile) {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
        rgba[i + 3] = Math.round((255 * mark) / n);
        continue;
      }
      // tile: vertical blend from blue to green, the mark in white on top
      const t = py / (size - 1);
      const bg = [Math.round(0x28 + (0x1f - 0x28) * t), Math.round(0x5f + (0x7a - 0x5f) * t), Math.round(0x9f + (0x51 - 0x9f) * t)];
      const m = mark / n;
      rgba[i] = Math.round(bg[0] + (255 - bg[0]) * m);
      rgba[i + 1] = Math.round(bg[1] + (255 - bg[1]) * m);
      rgba[i + 2] = Math.round(bg[2] + (255 - bg[2]) * m);
      rgba[i + 3] = Math.round((255 * back) / n);
    }
  }
  return rgba;
}

const repo = path.join(path.dirname(fileURLToPath(import.meta.url)), "..");
const images = path.join(repo, "frontend", "images");
writeFileSync(path.join(images, "iconw.png"), encodePng(draw(false, 128), 128));
writeFileSync(path.join(images, "icon.png"), encodePng(draw(true, 128), 128));
mkdirSync(path.join(repo, "app", "resources"), { recursive: true });
writeFileSync(path.join(repo, "app", "resources", "window-icon.rgba"), draw(true, 147));
