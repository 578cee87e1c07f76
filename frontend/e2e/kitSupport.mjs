// The generated sample library the kit-making browser tests share: short mono WAV files named
// like the sounds of a drum library, added to the engine's library.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ENGINE_URL, engineJson } from "./harness.mjs";

export { engineJson };
import { monoWav16 } from "./wavFile.mjs";

// ---- Generated sample library ----

// A mono 16-bit WAV: a decaying sine (tonal drums) or decaying noise (hats, snares).
export function wavBytes({ seconds = 0.25, frequency = 0, noise = false, seed = 1 }) {
  const rate = 44100;
  const frames = Math.round(seconds * rate);
  const data = Buffer.alloc(frames * 2);
  let state = seed;
  for (let index = 0; index < frames; index += 1) {
    const decay = Math.exp((-6 * index) / frames);
    state = (state * 1103515245 + 12345) & 0x7fffffff;
    const value = noise ? (state / 0x7fffffff) * 2 - 1 : Math.sin((2 * Math.PI * frequency * index) / rate);
    data.writeInt16LE(Math.round(value * decay * 0.8 * 32767), index * 2);
  }
  return monoWav16(data, rate);
}

export const LIBRARY_FILES = [
  ["drums/Kick_Dusty_01.wav", { frequency: 55 }],
  ["drums/Kick_Punch_02.wav", { frequency: 62 }],
  ["drums/Kick_Round_03.wav", { frequency: 48 }],
  ["drums/Snare_Crack_01.wav", { noise: true, seed: 3 }],
  ["drums/Snare_Dry_02.wav", { noise: true, seed: 4 }],
  ["drums/Clap_Wide_01.wav", { noise: true, seed: 5 }],
  ["drums/Clap_Tight_02.wav", { noise: true, seed: 6 }],
  ["drums/808_Bass_C.wav", { frequency: 65.4, seconds: 0.6 }],
  ["drums/808_Sub_F.wav", { frequency: 87.3, seconds: 0.6 }],
  ["drums/hats/HiHat_Closed_01.wav", { noise: true, seed: 7, seconds: 0.08 }],
  ["drums/hats/HiHat_Closed_02.wav", { noise: true, seed: 8, seconds: 0.08 }],
  ["drums/hats/HiHat_Open_01.wav", { noise: true, seed: 9, seconds: 0.4 }],
  ["drums/hats/HiHat_Open_02.wav", { noise: true, seed: 10, seconds: 0.4 }],
  ["drums/Perc_Conga_01.wav", { frequency: 220 }],
  ["drums/Perc_Shaker_01.wav", { noise: true, seed: 11, seconds: 0.15 }],
  ["drums/Perc_Cowbell_01.wav", { frequency: 540 }],
  ["drums/Tom_Low_01.wav", { frequency: 110 }],
  ["drums/Crash_Cymbal_01.wav", { noise: true, seed: 12, seconds: 0.8 }],
  ["drums/Ride_Cymbal_01.wav", { noise: true, seed: 13, seconds: 0.6 }],
  ["drums/Rim_Shot_01.wav", { frequency: 900, seconds: 0.1 }],
  ["drums/FX_Sweep_01.wav", { noise: true, seed: 14, seconds: 0.9 }],
  ["drums/Vocal_Chop_Hey.wav", { frequency: 330, seconds: 0.3 }],
  ["drums/Synth_Stab_C.wav", { frequency: 261.6, seconds: 0.3 }],
  ["drums/Perc_Bongo_01.wav", { frequency: 320 }],
];

export function makeLibrary() {
  const root = mkdtempSync(join(tmpdir(), "tessaloom-e2e-samples-"));
  for (const [name, options] of LIBRARY_FILES) {
    const path = join(root, name);
    mkdirSync(join(path, ".."), { recursive: true });
    writeFileSync(path, wavBytes(options));
  }
  return root;
}

export async function addToLibrary(folder) {
  const reply = await engineJson("/api/library/add-path", {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ folder_path: folder }),
  });
  assert.notEqual(reply.status, "error", JSON.stringify(reply));
  const stats = await engineJson("/api/library/stats");
  assert.equal(stats.total_sounds, LIBRARY_FILES.length, JSON.stringify(stats));
}
