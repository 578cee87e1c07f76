// Helpers of the packaging views' browser tests: generated WAV files and kit folders, the frame's
// write confirmation, and answers for the shell's native dialogs (which the tests cannot click).
import { mkdirSync, writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { join } from "node:path";
import { monoWav16 } from "./wavFile.mjs";

const RATE = 44100;

export function wavBytes(seconds = 0.2, frequency = 110) {
  const frames = Math.round(seconds * RATE);
  const data = Buffer.alloc(frames * 2);
  for (let index = 0; index < frames; index += 1) {
    const value = Math.sin((2 * Math.PI * frequency * index) / RATE) * Math.exp((-6 * index) / frames) * 0.8;
    data.writeInt16LE(Math.round(value * 32767), index * 2);
  }
  return monoWav16(data, RATE);
}

// A folder of `names` WAV files, each a different pitch.
export function writeSampleFolder(folder, names) {
  mkdirSync(folder, { recursive: true });
  names.forEach((name, index) => writeFileSync(join(folder, name), wavBytes(0.2, 60 + index * 40)));
  return names.map((name) => join(folder, name));
}

const CORS = { "Access-Control-Allow-Origin": "*" };

// Answers one engine route with a JSON body in place of the engine (the native dialogs).
export async function answerRoute(page, path, body, status = 200) {
  await page.route(`**${path}`, (route) =>
    route.fulfill({ status, headers: CORS, contentType: "application/json", body: JSON.stringify(body) }),
  );
}

// Answers the frame's write confirmation with its confirm button.
export async function confirmWrite(page) {
  const dialog = page.getByRole("alertdialog");
  await dialog.waitFor();
  const checkbox = dialog.getByRole("checkbox");
  if (await checkbox.count()) await checkbox.check();
  await dialog.getByRole("button", { name: /transfer/i }).first().click();
}

export async function openView(page, label) {
  await page.getByRole("navigation", { name: "Studio navigation" }).getByRole("button", { name: label }).click();
}

// A small RGB PNG (a diagonal gradient), for the cover tests.
export function pngBytes(width = 64, height = 48) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buffer) => {
    let c = 0xffffffff;
    for (const byte of buffer) c = table[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = [];
  for (let y = 0; y < height; y += 1) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x += 1) {
      row[1 + x * 3] = (x * 4) & 0xff;
      row[2 + x * 3] = (y * 5) & 0xff;
      row[3 + x * 3] = 160;
    }
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
