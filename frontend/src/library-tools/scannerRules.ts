// Pure rules of the detail scanner: the texture profile, the punch index, key compatibility, and
// the companion score, tier, verdict and role of every library sound against the scanned one.
import type { SampleInfo } from "../frame/types";
import type { AudioDetail } from "./libraryApi";

export interface TextureProfile {
  name: string;
  badge: string;
  description: string;
  advice: string;
  tint: string;
}

function band(detail: AudioDetail, name: string): number {
  return detail.band_energy?.find((entry) => entry.band === name)?.pct ?? 0;
}

export function textureProfile(detail: AudioDetail): TextureProfile {
  const sub = band(detail, "Sub");
  const low = band(detail, "Low");
  const mids = band(detail, "Low-Mid") + band(detail, "Mid");
  const air = band(detail, "Air");
  if (sub >= 38 || (detail.category_heuristic === "Bass" && sub >= 25)) {
    return {
      name: "Deep 808 Sub Fundamental",
      badge: "SUB ANCHOR",
      description: "Ultra-pure sub-bass energy concentrated below 60 Hz. Dominant low-end anchor.",
      advice: "Keep strictly centered in mono. Pair with punchy kick that peaks above 65 Hz to avoid frequency masking.",
      tint: "from-red-500 to-amber-500",
    };
  }
  if (detail.crest_db >= 16 && detail.attack_ms <= 8) {
    return {
      name: "Tight Studio Punch",
      badge: "IMPACT DYNAMICS",
      description: "Razor-sharp attack envelope with high dynamic crest factor. Cuts cleanly through dense arrangements.",
      advice: "Ideal primary rhythm driver. Layer with warm analog textures without risk of muddiness.",
      tint: "from-cyan-500 to-blue-500",
    };
  }
  if (air >= 20 || (detail.brightness_hz ?? 0) >= 5000) {
    return {
      name: "Crisp Modern Sheen",
      badge: "HIGH SHEEN",
      description: "Extensive top-end shimmer above 8 kHz with clean midrange scoop. Adds high-fidelity sparkle.",
      advice: "Perfect for top-loop articulation, hi-hats, and rhythmic breath. Safe to widen in the stereo field.",
      tint: "from-amber-500 to-orange-500",
    };
  }
  if (low >= 30 && mids >= 40 && (detail.flatness ?? 0) <= 0.08) {
    return {
      name: "Warm Analog Saturation",
      badge: "VINTAGE WARMTH",
      description: "Rich low-mid harmonic density reminiscent of classic tape machines and analog transformers.",
      advice: "Provides vintage punch. Carve around 300–400 Hz if mixing with heavy keyboards or rhythm guitars.",
      tint: "from-orange-500 to-red-500",
    };
  }
  if (detail.category_heuristic === "Percussion" || detail.perc_type) {
    return {
      name: "Organic Acoustic Transient",
      badge: "NATURAL TIMBRE",
      description: `Organic resonance with non-linear decay characteristic of ${detail.perc_type || "percussive"} materials.`,
      advice: "Great for syncopated polyrhythms and humanized velocity variations.",
      tint: "from-emerald-500 to-teal-500",
    };
  }
  return {
    name: "Balanced Studio Tone",
    badge: "BALANCED",
    description: "Even spectral balance across all frequency bands with predictable transient response.",
    advice: "Versatile utility sample ready for immediate sequencing or custom transient shaping.",
    tint: "from-purple-500 to-indigo-500",
  };
}

export function punchIndex(detail: Pick<AudioDetail, "attack_ms" | "crest_db" | "punch">): number {
  const attack = detail.attack_ms <= 5 ? 30 : detail.attack_ms <= 15 ? 20 : 5;
  const punch = detail.punch ? detail.punch : 1;
  const sum = attack + (detail.crest_db / 24) * 50 + Math.min(20, punch * 4);
  return Math.round(Math.max(15, Math.min(100, sum)));
}

export function pitchClass(note: string | null | undefined): number | null {
  const text = (note ?? "").trim().toUpperCase();
  if (text === "" || text.startsWith("UNK")) return null;
  const sharps: [string, string, number][] = [
    ["C#", "DB", 1],
    ["D#", "EB", 3],
    ["F#", "GB", 6],
    ["G#", "AB", 8],
    ["A#", "BB", 10],
  ];
  for (const [sharp, flat, value] of sharps) if (text.startsWith(sharp) || text.startsWith(flat)) return value;
  const naturals: Record<string, number> = { C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 };
  return naturals[text[0]] ?? null;
}

const INTERVAL_SCORES = [100, 25, 78, 88, 88, 96, 35];

export function keyCompatibility(a: string | null | undefined, b: string | null | undefined): number {
  const p1 = pitchClass(a);
  const p2 = pitchClass(b);
  if (p1 === null || p2 === null) return 80;
  const d = Math.abs(p1 - p2) % 12;
  return INTERVAL_SCORES[Math.min(d, 12 - d)];
}

export type Tier = "S" | "A" | "B" | "C";

export interface MatchRecord {
  sample: SampleInfo;
  role: string;
  synergyScore: number;
  tier: Tier;
  harmonicScore: number;
  frequencyScore: number;
  dynamicsScore: number;
  verdict: string;
}

export function candidateCategory(sample: SampleInfo & { category?: string }): string {
  return sample.category_heuristic || sample.category || "";
}

function role(s: string, c: string): string {
  if (s.includes("kick")) {
    if (c.includes("snare")) return "Matched Snare (Pocket Snap)";
    if (c.includes("808") || c.includes("bass")) return "Decoupled 808 Sub Partner";
    if (c.includes("hihat")) return "Top Hi-Hat Articulation";
    return "Percussion Accent";
  }
  if (s.includes("808") || s.includes("bass")) {
    if (c.includes("kick")) return "Punchy Kick (Sub-Clear)";
    if (c.includes("snare")) return "Complementary Snare";
    if (c.includes("vocal")) return "Harmonic Vocal Bed";
    return "Melodic Anchor";
  }
  if (s.includes("snare")) {
    if (c.includes("kick")) return "Foundation Kick";
    if (c.includes("hihat")) return "Hi-Hat Counterpoint";
    return "Secondary Clap / Layer";
  }
  if (c.includes("kick")) return "Low-End Foundation";
  if (c.includes("snare")) return "Mid-Range Anchor";
  return "Complementary Timbre";
}

export function scoreCompanion(scanned: AudioDetail, candidate: SampleInfo): MatchRecord {
  const s = (scanned.category_heuristic ?? "").toLowerCase();
  const c = candidateCategory(candidate).toLowerCase();
  const harmonicScore = keyCompatibility(scanned.note, candidate.note || "Unknown");

  let frequencyScore = 85;
  const kickOn808 = s.includes("kick") && c.includes("808");
  const on808Kick = s.includes("808") && c.includes("kick");
  if (kickOn808 || on808Kick) {
    const kickHz = (kickOn808 ? scanned.pitch_hz : candidate.pitch_hz) || 65;
    const subHz = (kickOn808 ? candidate.pitch_hz : scanned.pitch_hz) || 42;
    const gap = Math.abs(kickHz - subHz);
    frequencyScore = gap < 12 ? 38 : gap >= 20 ? 98 : 80;
  } else if ((s.includes("kick") && c.includes("snare")) || (s.includes("snare") && c.includes("kick"))) {
    frequencyScore = 94;
  } else if (c.includes("hihat") || c.includes("cymbal")) {
    frequencyScore = 96;
  }

  let dynamicsScore = 82;
  if (scanned.attack_ms <= 8 && (candidate.duration || 0.5) > 0.4) dynamicsScore = 92;
  else if (scanned.crest_db > 14) dynamicsScore = 88;

  const synergyScore = Math.max(30, Math.min(100, Math.round(0.4 * frequencyScore + 0.35 * harmonicScore + 0.25 * dynamicsScore)));
  const tier: Tier = synergyScore >= 94 ? "S" : synergyScore >= 84 ? "A" : synergyScore >= 72 ? "B" : "C";
  const reason =
    frequencyScore < 50
      ? "Caution: Sub frequencies overlap. Use collision guard."
      : harmonicScore >= 95
        ? `Perfect tonal lock with Root ${scanned.note ?? ""} & ${candidate.note ?? ""}. Acoustic pocket clear.`
        : "Complementary acoustic separation. Frequency masking risk < 5%.";
  return {
    sample: candidate,
    role: role(s, c),
    synergyScore,
    tier,
    harmonicScore,
    frequencyScore,
    dynamicsScore,
    verdict: `${tier}-Tier Synergy (${synergyScore}%) — ${reason}`,
  };
}

export type MatchFilter = "all" | "snare" | "bass" | "hihat" | "perc";

const FILTER_WORDS: Record<Exclude<MatchFilter, "all">, string[]> = {
  snare: ["snare"],
  bass: ["808", "bass", "sub"],
  hihat: ["hat"],
  perc: ["perc"],
};

export function companionMatches(scanned: AudioDetail | null, library: SampleInfo[], filter: MatchFilter): MatchRecord[] {
  if (!scanned || library.length === 0) return [];
  const own = scanned.filepath.toLowerCase();
  const scored = library.filter((sample) => sample.filepath.toLowerCase() !== own).map((sample) => scoreCompanion(scanned, sample));
  // Array.prototype.sort is stable: equal scores keep the library's order.
  scored.sort((a, b) => b.synergyScore - a.synergyScore);
  if (filter === "all") return scored.slice(0, 10);
  const words = FILTER_WORDS[filter];
  return scored.filter((match) => words.some((word) => candidateCategory(match.sample).toLowerCase().includes(word))).slice(0, 8);
}

export function quickPick(library: SampleInfo[], search: string): SampleInfo[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return library.slice(0, 25);
  return library
    .filter((sample) => sample.filename.toLowerCase().includes(needle) || (sample.category_heuristic ?? "").toLowerCase().includes(needle))
    .slice(0, 25);
}

export const BAND_COLOURS: Record<string, string> = {
  Sub: "#ef4444",
  Low: "#f97316",
  "Low-Mid": "#eab308",
  Mid: "#22c55e",
  High: "#c48c5c",
  Air: "#e6a176",
};

export function attackCaption(ms: number): string {
  return ms <= 8 ? "lightning snap" : ms <= 25 ? "punchy knock" : "smooth rolling";
}

export function decayCaption(ms: number): string {
  return ms <= 140 ? "tight choke" : ms <= 500 ? "natural decay" : "sustained boom";
}
