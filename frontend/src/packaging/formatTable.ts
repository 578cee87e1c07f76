// The sixteen kit destinations, field for field and in the order of the engine's catalog (GET
// /api/kit-formats answers the same rows; a browser test compares the two). The page carries its
// own copy so that the selector and the export box never wait for the engine.

export type KitFormatGroup = "Hardware" | "DAWs" | "Phone and tablet";
export type KitFormatKind = "native" | "aiff" | "samples";

export interface KitFormat {
  id: string;
  name: string;
  group: KitFormatGroup;
  kind: KitFormatKind;
  delivery: string;
  instructions: string;
  reference: string;
  max_sample_seconds: number;
}

export const KIT_FORMATS: readonly KitFormat[] = [
  {
    id: "mpc",
    name: "MPC Standalone",
    group: "Hardware",
    kind: "native",
    delivery: "XTD + XPM expansion",
    instructions: "Create the existing XTD / XPM drum program and expansion. MPCe stays in the MPC builder.",
    reference: "",
    max_sample_seconds: 120,
  },
  {
    id: "mpc-sample",
    name: "MPC Sample",
    group: "Hardware",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Copy the WAV files to your microSD sample folder. Load each sample onto a pad and save the kit on MPC Sample. This is not an .mpcsample project.",
    reference: "",
    max_sample_seconds: 120,
  },
  {
    id: "move",
    name: "Ableton Move",
    group: "Hardware",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Upload WAV files through Move Manager. Load the numbered sounds onto Drum Rack pads and save on Move.",
    reference: "https://www.ableton.com/en/move/manual/",
    max_sample_seconds: 120,
  },
  {
    id: "op1",
    name: "OP-1",
    group: "Hardware",
    kind: "aiff",
    delivery: "AIFF sample-import package",
    instructions: "Load these mono AIFF sounds into teenage engineering’s Drum Utility, arrange the keys, and export a drum preset. Keep the whole kit within the original OP-1 12-second buffer, then transfer the resulting preset to drum/user on OP-1. Individual files here do not contain OP-1 slice metadata.",
    reference: "https://teenage.engineering/guides/op-1",
    max_sample_seconds: 12,
  },
  {
    id: "opxy",
    name: "OP-XY",
    group: "Hardware",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Copy the WAV files into the sample folder using disk mode / field-kit. Load sounds into a drum sampler and save the preset on OP-XY. Maximum 20 seconds per sample.",
    reference: "https://teenage.engineering/guides/op-xy",
    max_sample_seconds: 20,
  },
  {
    id: "deluge",
    name: "Synthstrom Deluge",
    group: "Hardware",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Copy the WAV folder to SAMPLES on the SD card. Create a kit and assign each numbered sample to a kit row; save the XML preset on Deluge.",
    reference: "https://synthstrom.com/product/deluge/",
    max_sample_seconds: 120,
  },
  {
    id: "live",
    name: "Ableton Live",
    group: "DAWs",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Drag numbered WAV files onto Drum Rack pads, then save the rack in Live. This package does not contain an ADG preset.",
    reference: "https://www.ableton.com/en/live-manual/",
    max_sample_seconds: 120,
  },
  {
    id: "flstudio",
    name: "FL Studio",
    group: "DAWs",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Open FPC and drag each numbered WAV onto its intended pad. Save an FPC preset inside FL Studio.",
    reference: "https://www.image-line.com/fl-studio-learning/fl-studio-online-manual/",
    max_sample_seconds: 120,
  },
  {
    id: "logic",
    name: "Logic Pro",
    group: "DAWs",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Drag the WAV files into the tracks area and choose Drum Machine Designer. Save the resulting patch in Logic Pro.",
    reference: "https://support.apple.com/guide/logicpro/welcome/mac",
    max_sample_seconds: 120,
  },
  {
    id: "bitwig",
    name: "Bitwig",
    group: "DAWs",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Create a Drum Machine device and drop each WAV into its intended cell. Save the preset inside Bitwig.",
    reference: "https://www.bitwig.com/userguide/latest/",
    max_sample_seconds: 120,
  },
  {
    id: "impact",
    name: "Studio One / Impact",
    group: "DAWs",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Load the numbered WAV files onto Impact XT pads, then save or export the preset from Studio One.",
    reference: "https://s1manual.presonus.com/",
    max_sample_seconds: 120,
  },
  {
    id: "serato",
    name: "Serato Studio",
    group: "DAWs",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Import the WAV files into your library and place them in drum deck slots. Save the drum kit in Serato Studio.",
    reference: "https://support.serato.com/hc/en-us",
    max_sample_seconds: 120,
  },
  {
    id: "zenbeats",
    name: "Roland Zenbeats",
    group: "DAWs",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Import the WAV files through Zenbeats sample import and assign them in the sampler. Save the kit in Zenbeats.",
    reference: "https://www.roland.com/global/support/by_product/rc_zenbeats/owners_manuals/",
    max_sample_seconds: 120,
  },
  {
    id: "note",
    name: "Ableton Note",
    group: "Phone and tablet",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Share the WAV files to Note using AirDrop or the system Share menu. Import each into a Drum Rack pad and save the Set in Note.",
    reference: "https://www.ableton.com/en/note/manual/",
    max_sample_seconds: 120,
  },
  {
    id: "koala",
    name: "Koala Sampler",
    group: "Phone and tablet",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Transfer the WAV folder to your device. Import each sound onto a Koala pad and save a project in Koala.",
    reference: "https://www.koalasampler.com/manual",
    max_sample_seconds: 120,
  },
  {
    id: "beatmaker",
    name: "BeatMaker 3",
    group: "Phone and tablet",
    kind: "samples",
    delivery: "WAV sample-import package",
    instructions: "Transfer the WAV folder into BeatMaker Documents. Use Load Sample on each bank pad and save the bank in BeatMaker 3.",
    reference: "https://www.intua.net/products/beatmaker3/manual/",
    max_sample_seconds: 120,
  },
];
