#pragma once
// Placing a kit's chosen samples on the pads of a pad layout preset.
//
// Pure functions of their arguments and the random generator they are given (the app passes a
// per-thread generator, tests a seeded one); safe on any thread with its own generator.
#include <random>
#include <vector>

#include "pad_presets/pad_preset_records.h"
#include "sample_info.h"

namespace tessaloom::pad_presets {

// Whether a sample suits a slot: the slot's category rule (by `category`, compared whole after
// lower-casing), then its `keyword_hint` rule ("open" and "closed" look at the length; other
// hints do not restrict). Claps and cymbals are also recognised by `perc_type` or file name
// (kit_generation::sample_says_clap / sample_says_cymbal), since the library files them under
// "Snare" and "Hihat".
bool sample_fits_slot(const SampleInfo& sample, const PadSlotDefinition& slot);

// The kit's pad list: the chosen samples on the pads whose slot they fit (first fit, slots in
// list order, at most the first 16 slots), pads that none fits filled from the pool (short
// samples preferred, random among the first few), remaining chosen samples on the pads still
// free (the last one on the lowest), then random pool samples. Returns the filled pads in pad
// order, each copy's `pad_index` set to its pad; 16 unless both lists ran out. No file is placed
// twice. A slot whose `pad_index` is 16 or more is passed over. An empty `chosen` gives an empty
// list.
std::vector<SampleInfo> apply_topography_preset(std::vector<SampleInfo> chosen, const std::vector<SampleInfo>& pool,
                                                const PadTopographyPreset& preset, std::mt19937_64& rng);

}  // namespace tessaloom::pad_presets
