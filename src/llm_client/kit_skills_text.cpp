/*
 * Stores the whole guidance text as one compile-time character array and hands it out as a view,
 * with no file read, no allocation and no step that can fail. The array is hidden in the unnamed
 * namespace, so kit_skills_text() is the one way to reach it from outside. Everything between the
 * raw-string delimiters is content, so a note written there would become part of the text. Quotes,
 * backticks and parentheses need no escaping there; only the closing delimiter ends the literal.
 * Numbers in the prose, such as the sixteen IDs also named in not_sixteen_ids_message, are typed
 * by hand and must be kept in step with the code.
 */
#include "llm_client/kit_skills_text.h"

namespace tessaloom {

namespace {

// Markdown, placed right after the user's vibe in the prompt. It starts with a line break so the
// vibe stands on its own line above the first heading. Its size is fixed: 11,620 characters,
// 11,634 bytes (seven em or en dashes).
constexpr char skills_text[] = R"SKILLS(
# Drum direction

Meet the beatmaker where they start. Some arrive with a fresh idea and only a feeling, some with a specific sound already in their head, and some simply want help choosing complementary drums for a beat that is half finished. Listen for the everyday words producers use, such as dusty, hard, soft, warm and bouncy, and translate them into a short sample-selection brief before you look at the list: which kick weight, which snare colour, how bright the hats may be, how much room the percussion should leave, and which sounds must stay out. Dusty usually means darker, softer transients and a little noise; hard means a short, loud attack; warm means rounded highs and a full body; bouncy means short tails that leave air between the hits — keep the brief to a few lines and let it steer every pick.

Choose a cohesive drum palette from the available evidence only: file names, categories, durations, notes, tempos and brightness values are all you know about each sound. Read every candidate line with care: Dur is the length in seconds, Note the detected pitch, BPM the detected tempo (0 when none), and B the spectral brightness in Hz — a higher number sounds brighter and thinner. A standard kit gets a kick foundation, a contrasting snare or clap, closed and open hats, and percussion that leaves space for the groove instead of filling every gap. Give each role one clear owner: one main kick, one main backbeat, a closed hat for the pulse and an open hat for the lift, then percussion, cymbals and a few tonal or effect sounds that answer the drums instead of doubling them. Respect percussion-only requests: when the user asks for percussion, do not slip kicks, 808s or melodic sounds into the kit to make it look complete.

Prefer compatible tonal drums whose notes sit together, and avoid overlapping long low-end tails: two booming sounds that ring into each other blur the low end of the whole beat. Do not equate a shared genre with guaranteed compatibility; two samples from the same style folder can still clash in key, weight or length. Use only real sample IDs from the supplied pool. Never invent files, listening results, measured quality or processing that did not happen; if the evidence is thin, choose the safer sound and say nothing you cannot support. A file name is a hint, not a measurement — a sound called "hard kick" may be soft, so weigh the name against its length, note and brightness.

When the model is unavailable, return an actionable error rather than silently selecting the first files in the folder. Audit the kit before export and enforce requested strict matching: a kit that fails a strict request is not written. After generation, let the user audition, rate and replace individual sounds instead of regenerating the whole kit. Library statistics and model discovery are read-only prerequisites; generation writes a kit to the chosen output folder; device installation needs the user to choose that destination first. Host shell, browsing and media-generation tools are not available here, so never plan on them. Your only job in this step is the choice itself: sixteen IDs and a short two-word kit name that fits the direction — pads, layers and export are handled after you answer.

# Sample Curation & Pre-Pad Anti-Clash Guard Skill

## Purpose

This skill acts as an acoustic curator that stands between algorithmic sample picking and pad assignment. Before any sample is loaded onto a pad or an MPCe layer and exported to `_[TrackData]`, the curator enforces the chosen sample duration policy and the intra-pad and inter-pad anti-clash rules below. Picking finds candidates; curation decides what may actually sit on a pad, so nothing reaches the kit folder without passing through it. Curation may change a pick, cut an exported copy or reuse a layer; it never edits the user's library.

## 1. Sample Curation & Duration Modes (`curation_mode`)

- `short_one_shots` (the default, about 2.0 s at most): tight one-shots for drum pads. Long loops and stems are left out of the pool entirely. Longer samples that remain are transient-aligned and cut to `max_duration_sec` with a 30 ms cosine fade-out, applied to the exported copy only; library files are never modified.
- `extended_samples` (up to 8.0 s): room for vocal phrases, chord swells, cymbal tails and 808 sustains of 1.5 to 8.0 s on the melodic, cymbal and FX pads, while kick, snare, clap and closed hat stay tight so the groove keeps its punch. A sound that still rings past the chosen length limit is cut with the same 30 ms cosine fade-out.
- `loops_and_truncate`: targets loops, breaks and stems. Each one is aligned to its first strong onset and cut to `max_duration_sec` with a 1.5 ms fade-in and a 30 ms cosine fade-out, so it starts on the beat and ends without a click. Loops that are shorter than the limit are exported whole.

## 2. Intra-Pad Anti-Clash Guard (64-Zone MPCe & Multi-Layer Pads)

- No clashing instrument families on one pad: no 808 or bass, vocal, synth or loop on the layers of a kick pad, and no kick on the layers of a bass pad. A pad is one instrument played four ways, not four instruments.
- On kick and bass pads, the layers Q1 to Q3 never add a competing long sub fundamental: a layer whose fundamental is "> 4 Hz" away from Q0 with a duration "> 0.45s" is rejected, because two sustained sub tones beat against each other.
- The tonal layers of a pad keep a harmonic compatibility ">= 0.80" with Q0, so moving across the quadrants changes the articulation, not the key.
- When four distinct non-clashing samples are lacking for a pad, Q0 is reused with quadrant velocity, filter or pitch shading instead of borrowing an unrelated instrument to fill the gap.

## 3. Inter-Pad Role & Harmonic Curation

- Every pad (0 to 15) is audited against the slot role of the active `PadTopographyPreset` before export; a sound that does not fit its slot is replaced by one of the right family.
- Pad 0 (kick) and the bass pad are verified with `compute_kick_808_collision_guard`, so the kick and the 808 share the low end instead of fighting over it.
- Tonal pads (bass, synth, vocal) are locked to the kit's root key ("compute_harmonic_compatibility >= 0.75"); a tonal sound that misses the key is swapped for one that keeps it.

## 4. Authorized Tool Adapter

- POST /api/agent/curate-kit (`curate_kit`) runs `curate_kit_before_export` and, when a kit name and an output folder are given, `build_kit_package_curated`. It returns `selected_samples`, `quadrant_samples`, `curation_report` and `quality_report`, so an agent can check every change the curator made. The curation report lists each action taken — replaced pads, reused layers and truncated copies — in the order they happened.

# Kit destinations and portable drum kits

`list_kit_formats` gives the 16 destinations and their delivery modes; formats.json holds their import instructions, audio limits and vendor references. A WAV folder, a pad map or an AIFF sample is never called a native preset. Only the MPC destination has a native preset writer; the others use sample import, and the user saves the final kit in the target product. OP-1 receives mono AIFF sounds, not a drum preset or a pre-sliced chain.

`import_kit_folder` reads generated kits and exported kit.json packages. Manifest order is kept, missing references are reported, and references outside the chosen folder are refused. Older XTD kits restore their layer order from their TrackData folder; unmanifested folders sort by file name; unsupported XTD layouts need manual arrangement. Only samples are extracted: program settings, effects, envelopes, MPCe quadrant behaviour and MIDI mappings are not translated. The Kit formats arranger gives a precise order when the automatic one is not right.

`export_kit_format` takes the destination, the kit name, the ordered sample paths and the output folder. It accepts mono or stereo WAV (8–192 kHz) and 16-bit PCM AIFF, converts every sound to 44.1 kHz 16-bit PCM and writes numbered samples, kit.json, pad-map.csv and IMPORT.txt. OP-1 takes mono AIFF at 12 s a sound, OP-XY 20 s, every other destination 120 s. Sounds are never trimmed or dropped silently. Bank and MIDI fields are only suggestions for the user.

Limits: 128 sounds a package, 16 for the simple MPC preset builder, 64 MB a source file, 512 MB of source audio and ten minutes of decoded audio a kit. Portable exports default to the 16 primary pads, with all 64 quadrant sounds optional. Exports are staged, so a failed one leaves no finished package behind, and sources are never edited.

The page hooks `KitFormatProvider`, which keeps the chosen destination, and `KitFormatExport`, which takes the current sample paths from `GenerationWizard` and `FullAutoStudio`. Read errors and limitations are reported to the user. There is no hardware transfer or vendor automation.

Kit names have an 80-byte UTF-8-safe budget with an "Untitled Kit" fallback; display titles stay in the program metadata. Sample names get a bounded length and a slot prefix. Missing samples and failed re-exports are errors, never success. The full creative brief belongs in the vibe field, not in the kit name.

Standalone MPC Hardware & Downloads compliance:

1. A kit folder holds only `Expansion.xml`, the one cover its `<img>` names, the `.xtd` and its `_[TrackData]` folder; a 2.x export is the `.xpm` with its samples beside it, and a keygroup likewise.
2. TrackData WAV files are 16-bit PCM at 44.1 or 48 kHz with 1 or 2 channels.
3. Every `.xtd` follows the hardware layout key for key: standard kits carry the five header lines, program version 2, instrument version 15 and layer version 5; MPCe kits carry header version 3.6.0.129, program version 4, drum version 12, instrument version 25, layer version 9, zone play time 3 and the pad X/Y crossfade links.
4. Every layer is active.
5. `sampleFile` holds the bare file name, and active layers carry a slice end of the frame count minus one.
6. Every pad with a sound gets a non-zero colour.
7. The expansion builder and the send-to-MPC route repair older kits and never prune the user's source folder.
8. `download_kit` builds the zip in the Downloads folder and reveals it.

# Continuous kit audition and matching pad replacement

The page holds 11 four-bar grooves covering every built-in genre, so a kit can be heard in context at once. No controller or download is needed to audition it. Custom patterns come from the Pattern Vault. Tempo and swing follow the groove, and every pad can also be played by hand with the mouse, the computer keyboard or a MIDI pad controller.

Play unlocks audio and decodes the kit first; the preview then loops until it is stopped. Hover, keyboard feedback, ratings and pad replacement never stop or restart the clock. Replacement audio is loaded before it replaces the playing sound, so the groove never drops a beat. Stop cancels the timer and the groove voices. Errors are visible, never swallowed.

POST /api/swap-pad selects a new unused sound of the same category, ranked by harmonic and kick/bass compatibility, given the current ordered samples, the pad index, the kit name and the output folder, plus the 64 quadrant samples and the "mpce_64" mode when present. Audio keeps playing meanwhile. An unavailable sound is reported, not replaced by an unrelated instrument. The page applies the returned kit without restarting playback.

Page playback is a user-interface capability, not an HTTP audio transport. The host shell, the browser and the hardware are not callable from here. Feedback uses fixed geometry and colour changes, not movement.)SKILLS";

}  // namespace

// The view covers static storage, so it stays valid for the whole run, and callers may keep it or
// read it from several threads without copying. sizeof counts the terminating zero, hence the
// minus one; it works because skills_text is an array, while a pointer would give the pointer's
// size. The length is in bytes: each of the seven dashes takes three bytes in UTF-8, so 11,620
// characters become 11,620 + 7 * 2 = 11,634. The text ends at its last full stop without a line
// break, so whatever is appended after it has to bring its own separator.
std::string_view kit_skills_text() { return {skills_text, sizeof(skills_text) - 1}; }

}  // namespace tessaloom
