// Helpers of the packaging views' browser tests: generated WAV files and kit folders, the frame's
// write confirmation, and answers for the shell's native dialogs (which the tests cannot click).
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const RATE = 44100;

export function wavBytes(seconds = 0.2, frequency = 110) {
  const frames = Math.round(seconds * RATE);
  const data = Buffer.alloc(frames * 2);
  for (let index = 0; index < frames; index += 1) {
    const value = Math.sin((2 * Math.PI * frequency * index) / RATE) * Math.exp((-6 * index) / frames) * 0.8;
    data.writeInt16LE(Math.round(value * 32767), index * 2);
  }
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVE", 8);
  header.write("fmt ", 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(RATE, 24);
  header.writeUInt32LE(RATE * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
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
