#pragma once
// Placing a kit's chosen samples on the pads of a pad layout preset.
//
// Pure functions of their arguments and the random generator they are given (the app passes a
// per-thread generator, tests a seeded one); safe on any thread with its own generator.
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "pad_presets/pad_preset_records.h"
#include "records/sample_info.h"

namespace tessaloom::kit_generation {

struct PoolFacts;

// Whether a sample suits a slot: the slot's category rule (by `category`, compared whole after
// lower-casing), then its `keyword_hint` rule ("open" and "closed" look at the length; other
// hints do not restrict). Claps and cymbals are also recognised by `perc_type` or file name
// (sample_says_clap / sample_says_cymbal), since the library files them under
// "Snare" and "Hihat".
bool sample_fits_slot(const SampleInfo& sample, const PadSlotDefinition& slot);

// The category rules of the slot categories that have one of their own (kick, clap, bass, snare,
// hihat, cymbal, percussion, vocal, synth, melodic, fx: bit 0 to 10) that a sample meets, from
// its lower-cased category and file name and its loop, clap and cymbal tests; worked out once
// per pool sample (PoolFacts) instead of once per slot.
std::uint16_t slot_category_bits(std::string_view lowered_category, std::string_view lowered_name, bool loop,
                                 bool says_clap, bool says_cymbal);

// The kit's pad list: the chosen samples on the pads whose slot they fit (first fit, slots in
// list order, at most the first 16 slots), pads that none fits filled from the pool (short
// samples preferred, random among the first few), remaining chosen samples on the pads still
// free (the last one on the lowest), then random pool samples. Returns the filled pads in pad
// order, each copy's `pad_index` set to its pad; 16 unless both lists ran out. No file is placed
// twice. A slot whose `pad_index` is 16 or more is passed over. An empty `chosen` gives an empty
// list.
// `facts`, when given, are the pool's (kit_generation/pool_facts.h); the result is the same.
std::vector<SampleInfo> apply_topography_preset(std::vector<SampleInfo> chosen, const std::vector<SampleInfo>& pool,
                                                const PadTopographyPreset& preset, std::mt19937_64& rng,
                                                const kit_generation::PoolFacts* facts = nullptr);

}  // namespace tessaloom::kit_generation
