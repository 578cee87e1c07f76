// Records that the engine sends and the page keeps, mirroring the engine's own records.

export interface SampleInfo {
  filepath: string;
  filename: string;
  category_heuristic: string;
  perc_type: string | null;
  duration: number;
  sample_rate: number;
  channels: number;
  bit_depth: number;
  bpm: number;
  note: string;
  pitch_hz?: number;
  brightness: number;
  peak_db: number;
  rms_db: number;
  rating: number;
  pad_index?: number;
  quadrant_index?: number;
  quadrant_code?: string;
  quadrant_role?: string;
  tags?: string[];
  sample_type?: string;
  folder_path?: string;
}

// The kit as the kit generator view keeps it in session storage: the engine's generated kit
// plus the page's own `vibe` and `step`. Only the fields the frame reads are named here.
export interface StoredKitSession {
  kit_name?: string;
  output_dir?: string;
  selected_samples?: SampleInfo[];
  quadrant_samples?: SampleInfo[];
  vibe?: string;
  step?: number;
  [key: string]: unknown;
}

// The kit being worked on, shared by the views.
export interface ActiveKit {
  kitName: string;
  kitDir: string;
  vibe: string;
  samples: SampleInfo[];
  quadrantSamples?: SampleInfo[];
}

// A kit sent back from the sample enhancer view.
export interface ExternalPolishedKit {
  samples: SampleInfo[];
  kitName: string;
  timestamp: number;
}

export type ViewId = "start" | "library" | "auto" | "enhancer" | "scanner" | "formats" | "builder" | "generate";

// A hand-off record as the inbox passes it on; the frame reads only its payload type.
export interface HandoffPayload {
  payload_type: string;
  [key: string]: unknown;
}
