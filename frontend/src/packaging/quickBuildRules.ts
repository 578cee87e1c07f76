// Pure rules of the quick build view: which 16 pads a kit shows and the colour of a pad tile.

export interface AutoSampleItem {
  pad_index?: number;
  quadrant_index?: number;
  quadrant_code?: string;
  name?: string;
  filename?: string;
  instrument_category?: string;
  filepath: string;
  dsp_notes?: string;
  [key: string]: unknown;
}

// A kit of at most 16 samples shows them all; a 64-zone kit shows each pad's quadrant-0 ("LL")
// sample, else any sample of that pad, else the sample at 4p, else the one at p.
export function shownPads<T extends AutoSampleItem>(samples: T[]): T[] {
  if (samples.length <= 16) return samples;
  const pads: T[] = [];
  for (let pad = 0; pad < 16; pad += 1) {
    const chosen =
      samples.find((sample) => sample.pad_index === pad && (sample.quadrant_index === 0 || sample.quadrant_code === "LL")) ??
      samples.find((sample) => sample.pad_index === pad) ??
      samples[pad * 4] ??
      samples[pad];
    if (chosen) pads.push(chosen);
  }
  return pads;
}

export type TileColour = "red" | "amber" | "rose" | "blue" | "yellow" | "cyan" | "purple" | "green";

export function tileColour(category: string | undefined): TileColour {
  const text = (category ?? "").toLowerCase();
  if (text.includes("kick")) return "red";
  if (text.includes("snare")) return "amber";
  if (text.includes("clap")) return "rose";
  if (text.includes("bass") || text.includes("808")) return "blue";
  if (text.includes("hat")) return "yellow";
  if (text.includes("cymbal")) return "cyan";
  if (text.includes("vox") || text.includes("vocal")) return "purple";
  return "green";
}
