import { describe, expect, it } from "vitest";
import type { SampleInfo } from "../frame/types";
import type { GeneratedKit } from "./generation";
import { isPolishedPad } from "./kitEdits";
import {
  POLISH_VIBES,
  applyPolishReply,
  builderHandoffRecord,
  downloadText,
  downloadUnreachableText,
  enhancerHandoffKit,
  enhancerHandoffRecord,
  isPartialPolish,
  mergePolishedKit,
  mpc3Text,
  mpc3UnreachableText,
  polishFailureText,
  polishRequestBody,
  polishResultText,
  polishSuccessText,
  polishedPadFlags,
  polishUnreachableText,
  polishedKitReceivedText,
  takePolishedKit,
  uploadResult,
  vaultKitRecord,
  type PolishedKit,
  type PolishedKitSources,
} from "./finishing";

function pad(position: number, extra: Partial<SampleInfo> = {}): SampleInfo {
  return {
    filepath: `/lib/pad${position}.wav`,
    filename: `pad${position}.wav`,
    category_heuristic: position % 2 === 0 ? "Kick" : "Snare",
    perc_type: null,
    duration: 0.3,
    sample_rate: 44100,
    channels: 1,
    bit_depth: 16,
    bpm: 0,
    note: `N${position}`,
    brightness: 0.5,
    peak_db: -1,
    rms_db: -12,
    rating: 0,
    ...extra,
  };
}

const sixteen = () => Array.from({ length: 16 }, (_, index) => pad(index));

describe("hand-off records", () => {
  const kit: GeneratedKit = {
    kit_name: "Dust_Kit",
    output_dir: "/kits/Dust_Kit",
    selected_samples: [
      pad(0),
      pad(1, { filename: "", filepath: "/lib/deep/Clap 07.wav", category_heuristic: "" }),
      pad(2, { filename: "", filepath: "" }),
    ],
    quadrant_samples: [pad(9)],
  };

  it.each([
    [
      "sample enhancer",
      enhancerHandoffRecord(kit, "Dusty boom bap"),
      {
        source_suite: "Tessaloom",
        target_suite: "Brightwell Enhancer",
        payload_type: "staged_kit",
        title: "Staged Kit: Dust_Kit (16 Pads)",
        kit_name: "Dust_Kit",
        vibe: "Dusty boom bap",
        files: [
          { filepath: "/lib/pad0.wav", filename: "pad0.wav", instrument: "Kick", category: "Kick", pad_index: 0 },
          { filepath: "/lib/deep/Clap 07.wav", filename: "Clap 07.wav", instrument: "Drums", category: "Drums", pad_index: 1 },
          { filepath: "", filename: "sample.wav", instrument: "Kick", category: "Kick", pad_index: 2 },
        ],
      },
    ],
    [
      "sample enhancer without a name or direction",
      enhancerHandoffRecord({ ...kit, kit_name: "", selected_samples: [pad(4)] }, ""),
      {
        source_suite: "Tessaloom",
        target_suite: "Brightwell Enhancer",
        payload_type: "staged_kit",
        title: "Staged Kit: My_Kit (16 Pads)",
        kit_name: "My_Kit",
        vibe: "Modern Trap",
        files: [{ filepath: "/lib/pad4.wav", filename: "pad4.wav", instrument: "Kick", category: "Kick", pad_index: 0 }],
      },
    ],
    [
      "expansion builder",
      builderHandoffRecord("/kits/Dust_Kit", "Dust_Kit"),
      {
        source_suite: "Tessaloom",
        target_suite: "Quarryline Builder",
        payload_type: "expansion",
        title: "Package Collection: Dust_Kit",
        kit_name: "Dust_Kit",
        files: [{ filepath: "/kits/Dust_Kit", filename: "Dust_Kit" }],
      },
    ],
  ])("%s", (_name, record, expected) => {
    // Exactly these keys, in this order.
    expect(JSON.stringify(record)).toBe(JSON.stringify(expected));
  });

  it("the frame receives the kit with its layers and the direction", () => {
    expect(enhancerHandoffKit(kit, "")).toEqual({
      kitName: "Dust_Kit",
      kitDir: "/kits/Dust_Kit",
      vibe: "Modern Trap",
      samples: kit.selected_samples,
      quadrantSamples: [pad(9)],
    });
  });
});

describe("a polished kit taken back", () => {
  const polishedAt = 1_700_000_000_000;

  it("replaces the files of pads 0-15 and keeps every other field of each pad", () => {
    const base: GeneratedKit = { kit_name: "K", output_dir: "/kits/K", selected_samples: sixteen(), kit_mode: "mpce_64" };
    const polished: PolishedKit = {
      kitName: "K",
      timestamp: polishedAt,
      samples: Array.from({ length: 16 }, (_, index) => ({ filepath: `/kits/K/${String(index + 1).padStart(3, "0")}_P.wav`, pad_index: index })),
    };
    const merged = mergePolishedKit(base, polished);
    expect(merged.is_polished).toBe(true);
    expect(merged.polished_timestamp).toBe(polishedAt);
    expect(merged.kit_mode).toBe("mpce_64");
    expect(merged.selected_samples).toHaveLength(16);
    merged.selected_samples!.forEach((sample, index) => {
      expect(sample).toEqual({
        ...pad(index),
        filepath: `/kits/K/${String(index + 1).padStart(3, "0")}_P.wav`,
        filename: `${String(index + 1).padStart(3, "0")}_P.wav`,
        name: undefined,
        is_polished: true,
      });
    });
  });

  it.each([
    ["pad_index 20 is appended", { filepath: "/p/extra.wav", pad_index: 20 }, 3, "/lib/pad1.wav"],
    ["without pad_index its position is used", { filepath: "/p/first.wav", filename: "First.wav", name: "First" }, 2, "/lib/pad1.wav"],
    ["a negative pad_index counts as its position", { filepath: "/p/odd.wav", pad_index: -3 }, 2, "/lib/pad1.wav"],
  ])("%s", (_name, extra, length, secondPath) => {
    const base: GeneratedKit = { selected_samples: [pad(0), pad(1)] };
    const merged = mergePolishedKit(base, { kitName: "", timestamp: 1, samples: [extra] });
    expect(merged.selected_samples).toHaveLength(length);
    expect(merged.selected_samples![1].filepath).toBe(secondPath);
    const changed = merged.selected_samples!.find((sample) => sample.filepath === extra.filepath)! as SampleInfo & { name?: string; is_polished?: boolean };
    expect(changed.is_polished).toBe(true);
    if ("name" in extra) {
      expect(changed.name).toBe("First");
      expect(changed.filename).toBe("First.wav");
      expect(changed.category_heuristic).toBe("Kick");
    }
  });

  const polished: PolishedKit = { kitName: "Back", timestamp: polishedAt, samples: [{ filepath: "/kits/Back/001_Kick.wav", pad_index: 0 }] };
  const sources = (over: Partial<PolishedKitSources>): PolishedKitSources => ({
    current: null,
    stored: null,
    active: null,
    kitModeSetting: "clip_8x8",
    outputDirSetting: "/out",
    directionText: "",
    ...over,
  });
  const current: GeneratedKit = { kit_name: "Current", output_dir: "/kits/Current", selected_samples: [pad(0), pad(1)] };
  const stored: GeneratedKit = { kit_name: "Stored", output_dir: "/kits/Stored", selected_samples: [pad(5)] };
  const active = { kitName: "Active", kitDir: "/kits/Active", vibe: "Soul", samples: [pad(7)], quadrantSamples: [pad(8)] };

  it.each([
    ["the kit on screen first", sources({ current, stored, active }), { kit_name: "Current", output_dir: "/kits/Current" }],
    ["a failed generation is no kit", sources({ current: { error: "x" }, stored, active }), { kit_name: "Stored" }],
    ["then the stored kit", sources({ stored, active }), { kit_name: "Stored", output_dir: "/kits/Stored" }],
    [
      "then the frame's active kit",
      sources({ active }),
      { kit_name: "Active", output_dir: "/kits/Active", vibe: "Soul", kit_mode: "clip_8x8", target_os: "3.10", quadrant_samples: [pad(8)] },
    ],
    [
      "else a new kit of the polished samples",
      sources({ kitModeSetting: "mpce_64" }),
      { kit_name: "Back", output_dir: "/out", vibe: "Modern Trap", target_os: "3.10", kit_mode: "standard_16" },
    ],
  ])("%s", (_name, from, expected) => {
    const taken = takePolishedKit(from, polished)!;
    expect(taken).toMatchObject({ ...expected, is_polished: true, polished_timestamp: polishedAt });
    expect(taken.selected_samples![0].filepath).toBe("/kits/Back/001_Kick.wav");
  });

  it("takes nothing without samples, and the same polished kit only once", () => {
    expect(takePolishedKit(sources({ current }), null)).toBeUndefined();
    expect(takePolishedKit(sources({ current }), { ...polished, samples: [] })).toBeUndefined();
    const once = takePolishedKit(sources({ current }), polished)!;
    expect(takePolishedKit(sources({ current: once }), polished)).toBeUndefined();
    expect(takePolishedKit(sources({ stored: once }), polished)).toBeUndefined();
    expect(takePolishedKit(sources({ current: once }), { ...polished, timestamp: polishedAt + 1 })).toBeDefined();
  });
});

describe("polishing in place", () => {
  const kit: GeneratedKit = { kit_name: "K", output_dir: "/kits/K", selected_samples: [pad(0)], quadrant_samples: [pad(1)] };

  it("offers the eight vibes in order", () => {
    expect(POLISH_VIBES).toEqual(["Modern Trap", "Boom Bap", "Lo-fi", "Drill / Grime", "Vintage Vinyl", "R&B Silk", "EDM / Club", "Acoustic / Live"]);
  });

  it("sends the kit folder, lists, vibe and guard; 3.10 when the kit names no target", () => {
    expect(polishRequestBody(kit, "Lo-fi", false)).toEqual({
      kit_dir: "/kits/K",
      kit_name: "K",
      vibe: "Lo-fi",
      strict_mono_sub: false,
      samples: [pad(0)],
      quadrant_samples: [pad(1)],
      target_os: "3.10",
    });
    expect(polishRequestBody({ ...kit, target_os: "2.11", quadrant_samples: undefined }, "Boom Bap", true)).toMatchObject({ quadrant_samples: [], target_os: "2.11" });
  });

  it("takes the answer's lists, keeping a list the answer lacks", () => {
    const both = applyPolishReply(kit, { status: "success", selected_samples: [pad(3)], quadrant_samples: [] }, "Drill / Grime");
    expect(both).toMatchObject({ selected_samples: [pad(3)], quadrant_samples: [], is_polished: true, polished_vibe: "Drill / Grime" });
    const padsOnly = applyPolishReply(kit, { status: "success", selected_samples: [pad(4)] }, "Lo-fi");
    expect(padsOnly.quadrant_samples).toEqual([pad(1)]);
  });

  // Three pads sent; the engine polished the first and the third and left the AIFF pad as sent.
  const sent = [pad(0, { peak_db: -3.2 }), pad(1, { filepath: "/lib/conga.aif", filename: "conga.aif", peak_db: -6.1 }), pad(2)];
  const polishedFile = (position: number) => ({ filepath: `/kits/K/K_[TrackData]/00${position + 1}_pad.wav`, filename: `00${position + 1}_pad.wav` });
  // The engine answers each level as the widened 32-bit value of what it read.
  const widened = (sample: SampleInfo): SampleInfo => ({ ...sample, peak_db: Math.fround(sample.peak_db), rms_db: Math.fround(sample.rms_db), brightness: Math.fround(sample.brightness) });
  const partial = {
    status: "success",
    polished_count: 2,
    selected_samples: [{ ...sent[0], ...polishedFile(0), peak_db: -1 }, widened(sent[1]), { ...sent[2], ...polishedFile(2) }],
    message: "Polished 2 of 3 samples with Lo-fi DSP mastering; program files updated. Not polished: conga.aif (unsupported audio format).",
  };

  it.each([
    ["every pad counted", { ...partial, polished_count: 3 }, [true, true, true]],
    ["a pad sent back as it was", partial, [true, false, true]],
    // A second polish writes the same files again: only the levels tell the polished pads apart.
    ["a re-polish of the same files", { ...partial, selected_samples: [{ ...sent[0], peak_db: -1 }, widened(sent[1]), { ...sent[2], rms_db: -9 }] }, [true, false, true]],
    ["an answer without pads", { status: "success", polished_count: 0 }, [false, false, false]],
  ])("tells the polished pads apart: %s", (_name, reply, flags) => {
    expect(polishedPadFlags(sent, reply)).toEqual(flags);
  });

  it("marks only the polished pads of a partial polish and shows the engine's message", () => {
    const after = applyPolishReply({ ...kit, selected_samples: sent }, partial, "Lo-fi", sent);
    expect(after.is_polished).toBe(true);
    expect(after.selected_samples!.map((sample) => (sample as SampleInfo & { is_polished?: boolean }).is_polished)).toEqual([true, false, true]);
    expect(after.selected_samples!.map((sample) => sample.filepath)).toEqual(partial.selected_samples.map((sample) => sample.filepath));
    expect(after.selected_samples!.map((sample) => isPolishedPad(sample, after))).toEqual([true, false, true]);
    expect(isPartialPolish(partial, 3)).toBe(true);
    expect(polishResultText(partial, "Lo-fi", 3)).toBe(partial.message);
    expect(polishResultText({ ...partial, message: undefined }, "Lo-fi", 3)).toBe("Polished 2 of 3 samples.");
    expect(polishResultText({ ...partial, polished_count: 3 }, "Lo-fi", 3)).toBe(polishSuccessText("Lo-fi"));
    // A pad marked by an earlier polish of its own keeps its mark.
    const marked = [sent[0], { ...sent[1], is_polished: true } as SampleInfo, sent[2]];
    const again = applyPolishReply({ ...kit, selected_samples: marked }, { ...partial, selected_samples: [partial.selected_samples[0], widened(marked[1]), partial.selected_samples[2]] }, "Lo-fi", marked);
    expect(again.selected_samples!.map((sample) => (sample as SampleInfo & { is_polished?: boolean }).is_polished)).toEqual([true, true, true]);
  });

  it("marks the whole kit when every pad was polished", () => {
    const after = applyPolishReply({ ...kit, selected_samples: sent }, { ...partial, polished_count: 3 }, "Lo-fi", sent);
    expect(after.is_polished).toBe(true);
    expect(after.selected_samples).toEqual(partial.selected_samples);
    expect(after.selected_samples!.every((sample) => isPolishedPad(sample, after))).toBe(true);
  });
});

describe("texts", () => {
  it.each([
    [polishSuccessText("Boom Bap"), "✨ Kit Polished In-Place! All 16 pads enhanced with Boom Bap mastering. Program files saved for MPC Live 3."],
    [polishFailureText(undefined), "❌ Polish failed: Unknown error"],
    [polishFailureText("Kit directory not found: /x"), "❌ Polish failed: Kit directory not found: /x"],
    [polishUnreachableText(new TypeError("Failed to fetch")), "❌ Failed to connect to polish engine: Failed to fetch"],
    [polishedKitReceivedText(16), "✨ Received polished kit from Sample Enhancer! 16 pads updated. Ready to package with artwork or send to MPC."],
    [mpc3Text(true, { status: "success", destination: "/home/u/Music/MPC Expansions/K" }, "K"), "🚀 Installed in MPC 3! (/home/u/Music/MPC Expansions/K)"],
    [mpc3Text(true, { status: "success" }, "K"), "🚀 Installed in MPC 3! (K)"],
    [mpc3Text(true, { status: "error", message: "Kit folder not found" }, "K"), "❌ Kit folder not found"],
    [mpc3Text(false, {}, "K"), "❌ Failed to install in MPC 3"],
    [mpc3UnreachableText(new TypeError("Failed to fetch")), "❌ Error connecting to MPC 3: Failed to fetch"],
    [mpc3UnreachableText(undefined), "❌ Error connecting to MPC 3: Network error"],
    [downloadText(true, { status: "success", message: "Saved 'K'" }, "K"), "✅ Saved 'K'"],
    [downloadText(true, { status: "success" }, "Dust_Kit"), "✅ Downloaded to ~/Downloads/Dust_Kit.zip"],
    [downloadText(true, { status: "success" }, undefined), "✅ Downloaded to ~/Downloads/Kit.zip"],
    [downloadText(false, { status: "error", message: "Kit directory not found: /gone" }, "K"), "❌ Kit directory not found: /gone"],
    [downloadText(false, {}, "K"), "❌ Failed to download kit to Downloads folder"],
    [downloadUnreachableText({}), "❌ Download failed: Network error"],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });

  it("an upload answer is shown as it is", () => {
    expect(uploadResult({ status: "success", message: "Ready to upload to detected MPC drive." })).toEqual({
      status: "success",
      message: "Ready to upload to detected MPC drive.",
    });
    expect(uploadResult({})).toEqual({ status: "error", message: "" });
  });
});

describe("the kit record of the notes vault", () => {
  it("fills the kit's fields, the direction, the tempo and the root key", () => {
    const kit: GeneratedKit = {
      kit_name: "K",
      kit_mode: "mpce_64",
      quality_report: { tonal_root_note: "F#" },
      selected_samples: [pad(0, { pad_index: 4 }), { ...pad(1, { filename: "" }), name: "Snare Name" } as SampleInfo, pad(2, { filename: "" })],
    };
    expect(vaultKitRecord(kit, "Smoky soul", 84)).toEqual({
      kit_name: "K",
      kit_mode: "mpce_64",
      vibe: "Smoky soul",
      bpm: 84,
      root_key: "F#",
      samples: [
        { filename: "pad0.wav", filepath: "/lib/pad0.wav", pad_index: 4, category_heuristic: "Kick", note: "N0" },
        { filename: "Snare Name", filepath: "/lib/pad1.wav", pad_index: 1, category_heuristic: "Snare", note: "N1" },
        { filename: "Pad 3", filepath: "/lib/pad2.wav", pad_index: 2, category_heuristic: "Kick", note: "N2" },
      ],
    });
  });

  it("falls back to the defaults, and is none without a kit", () => {
    expect(vaultKitRecord({ selected_samples: [] }, "", undefined)).toEqual({
      kit_name: "AI Generated Kit",
      kit_mode: "standard_16",
      vibe: "",
      bpm: 92,
      root_key: "C",
      samples: [],
    });
    expect(vaultKitRecord(null, "x")).toBeNull();
  });
});
