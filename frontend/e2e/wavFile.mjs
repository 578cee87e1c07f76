// The browser tests' generated sounds: 16-bit mono PCM samples wrapped in a WAV or an AIFF header.

export function monoWav16(data, rate = 44100) {
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVE", 8);
  header.write("fmt ", 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// The same little-endian samples as an AIFF file (big-endian, the rate as an 80-bit float): a
// sound the polishing chain and Chromium's decoder cannot read, while the engine knows its kind.
export function monoAiff16(data, rate = 44100) {
  const frames = data.length / 2;
  const samples = Buffer.alloc(data.length);
  for (let index = 0; index < frames; index += 1) samples.writeInt16BE(data.readInt16LE(index * 2), index * 2);
  const rateBytes = Buffer.alloc(10);
  const exponent = Math.floor(Math.log2(rate));
  rateBytes.writeUInt16BE(16383 + exponent, 0);
  rateBytes.writeUInt32BE(Math.round(rate * 2 ** (31 - exponent)) >>> 0, 2);
  const common = Buffer.alloc(26);
  common.write("COMM", 0);
  common.writeUInt32BE(18, 4);
  common.writeUInt16BE(1, 8);
  common.writeUInt32BE(frames, 10);
  common.writeUInt16BE(16, 14);
  rateBytes.copy(common, 16);
  const sound = Buffer.alloc(16);
  sound.write("SSND", 0);
  sound.writeUInt32BE(8 + samples.length, 4);
  const form = Buffer.alloc(12);
  form.write("FORM", 0);
  form.writeUInt32BE(4 + common.length + sound.length + samples.length, 4);
  form.write("AIFF", 8);
  return Buffer.concat([form, common, sound, samples]);
}
