// Kit after kit from one kept pool: the lists the pool keeps between kits (layer rankings, the
// positions that fit a preset slot, the scoring families and unused-sample scores) give every
// kit the choices and random draws it gets when each step works everything out itself, also
// with preset layers that name their own categories and keyword hints, and with libraries large
// enough that the model's candidate families fill up.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/random_source.h"
#include "base/unicode_text.h"
#include "kit_generation/pool_facts.h"
#include "kit_generation/quadrant_layering.h"
#include "kit_generation/scoring_picker.h"
#include "kit_generation/topography_mapping.h"
#include "llm_client/llm_client.h"
#include "support/library_fixtures.h"

namespace tessaloom::kit_generation {
namespace {

// Runs the same kit choices twice, once with the lists kept by a prepared pool and once without
// them, and requires equal results. Two engines start from one seed, one for each way, so a draw
// too many or too few on either side shifts what follows. Both ways share a generated pool and a
// preset with awkward layers, and the layering is also compared with a plain zone-by-zone version.
// The history of used sounds grows from kit to kit while the prepared pool stays the same. The
// noise function is checked separately against the standard distribution.
std::vector<SampleInfo> varied_pool(std::size_t size, unsigned seed) {
    const char* categories[] = {"Kick", "Snare", "Hihat", "808", "Percussion", "Vocal", "Synth", "FX", "Cymbal", "Clap"};
    const char* words[] = {"kick_hard", "snare_rim", "open_hat", "hh_closed", "crash", "ride_bell", "clap_snap",
                           "808_sub", "vox_chant", "chord_stab", "shaker", "tom_lo", "riser", "ghost_soft",
                           "punch_crack", "drum_loop"};
    const char* notes[] = {"C", "D", "E", "F#", "G", "A", "", "Unknown"};
    std::mt19937 random(seed);
    std::vector<SampleInfo> pool;
    pool.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The folders alternate, and both names occur in the vibe "Dark Boom Bap" used for odd
        // seeds.
        const std::string folder = i % 2 ? "/lib/Boom Bap" : "/lib/Dark";
        // The word in the name and the category are drawn independently, so they often disagree.
        // The running number keeps the paths unique, which matters because used and recent sounds
        // are tracked by path.
        SampleInfo s = test::make_sample(
            folder + "/" + words[random() % std::size(words)] + "_" + std::to_string(i) + ".wav",
            categories[random() % std::size(categories)]);
        s.folder_path = folder;
        // An empty note and "Unknown" are both among the values, so missing notes occur in either
        // form.
        s.note = notes[random() % std::size(notes)];
        // Gives 0.00 to 2.99 s, with zero lengths included.
        s.duration = static_cast<float>(random() % 300) / 100.0f;
        // About a third of the sounds have no pitch; the others lie between 30 and 89 Hz.
        s.pitch_hz = random() % 3 == 0 ? std::optional<float>() : static_cast<float>(30 + random() % 60);
        s.brightness = static_cast<float>(500 + random() % 9000);
        s.peak_db = -static_cast<float>(random() % 30);
        // Ranges from -1 to 2, so negative ratings and many ties occur.
        s.rating = static_cast<int>(random() % 4) - 1;
        pool.push_back(std::move(s));
    }
    return pool;
}

// Sixteen slots, one of a category no sample has, whose layers name categories (mapped to other
// entries and sub keywords), keyword hints and "any".
PadTopographyPreset layered_preset() {
    // More vocal, synth and effect slots than a kit's picks fill, so the pool is searched for them.
    const char* slot_categories[] = {"kick",  "snare", "hihat", "bass",  "clap",  "cymbal", "percussion", "vocal",
                                     "synth", "fx",    "vocal", "synth", "vocal", "laser",  "fx",         "any"};
    const char* layer_categories[] = {"", "Open Hat", "Clap", "Rim", "Shaker", "Crash", "Tom", "any", "Vocal"};
    const char* hints[] = {"", "ghost", "rim", "open", "closed", "punch"};
    PadTopographyPreset preset;
    preset.id = "layered";
    for (std::size_t p = 0; p < 16; ++p) {
        PadSlotDefinition slot;
        slot.pad_index = p;
        slot.category = slot_categories[p];
        // Slots 1, 4, 7, 10 and 13 get a hint, alternating between "ghost" and "closed"; for the
        // others it stays unset.
        if (p % 3 == 1) slot.keyword_hint = hints[p % std::size(hints)];
        std::vector<PadLayerDefinition> layers;
        for (std::size_t q = 0; q < 4; ++q) {
            PadLayerDefinition layer;
            layer.layer_index = q;
            layer.role = "Layer " + std::to_string(q);
            // Steps through the nine names by two for each layer, so pad 0 gets "", "Clap",
            // "Shaker" and "Tom", and pad 7 starts with "any". Neighbouring pads get different
            // mixes.
            layer.category = layer_categories[(p + q * 2) % std::size(layer_categories)];
            // The index is even here, so the hints are "", "rim" or "closed". On pad 0 the first
            // layer has a hint that is present but empty and the second has none, which covers
            // both forms.
            if ((p + q) % 2 == 0) layer.keyword_hint = hints[(p + q) % std::size(hints)];
            layers.push_back(layer);
        }
        // Layers are optional in a slot, but layers_zone_by_zone reads four from each without
        // asking, so they must be set here.
        slot.layers = layers;
        preset.slots.push_back(slot);
    }
    return preset;
}

// The layering as one single-zone picker call per zone.
std::vector<SampleInfo> layers_zone_by_zone(const std::vector<SampleInfo>& pads, const std::vector<SampleInfo>& pool,
                                            const PadTopographyPreset& preset, std::mt19937_64& random) {
    // Holds the paths of the pads before any layer is chosen, including pads that come later. It
    // then grows zone by zone, so the order of the loops affects the result.
    std::unordered_set<std::string> used;
    for (const SampleInfo& pad : pads) used.insert(pad.filepath);
    const PoolIndex index = build_pool_index(pool);
    std::vector<SampleInfo> layers;
    for (std::size_t p = 0; p < pads.size() && p < 16; ++p) {
        for (std::uint64_t q = 0; q < 4; ++q) {
            const PadLayerDefinition& layer = (*preset.slots[p].layers)[q];
            std::optional<std::string> category;
            // An empty category and "any" both mean that the layer asks for nothing in particular.
            if (!layer.category.empty() && layer.category != "any") category = layer.category;
            SampleInfo element = pads[p];
            // The first zone keeps the pad's own sound unless its layer names a different
            // category, ignoring ASCII case. A "Vocal" layer on a "vocal" pad thus makes no picker
            // call and no draws, whereas "Clap" on a kick pad does.
            if (q != 0 || (category && !unicode::ascii_iequals(*category, pads[p].category_heuristic))) {
                element = select_layer_or_quadrant_candidate(pads[p].category_heuristic, q, category,
                                                             layer.keyword_hint, index, pool, used, pads[p], random);
                used.insert(element.filepath);
            }
            // Set after the choice, because a sound taken from the pool does not know its new pad
            // and zone.
            element.pad_index = p;
            element.quadrant_index = q;
            element.quadrant_code = quadrant_code(q);
            element.quadrant_role = layer.role;
            layers.push_back(std::move(element));
        }
    }
    return layers;
}

// Gives the values it was made with, as an engine of the same range as RandomEngine.
struct ListedDraws {
    using result_type = std::uint64_t;
    // The standard distribution scales a draw by the engine's limits, so these must equal those of
    // RandomEngine or the comparison would be of different numbers.
    static constexpr result_type min() { return RandomEngine::min(); }
    static constexpr result_type max() { return RandomEngine::max(); }
    std::vector<result_type> values;
    std::size_t next = 0;
    // There is no wrap-around: a caller must list at least as many values as will be drawn.
    result_type operator()() { return values[next++]; }
};

TEST(KeptPoolChoices, NoiseIsTheLibraryDistributionDrawForDraw) {
    for (const double span : {10.0, 18.0, 0.5}) {
        RandomEngine a(7);
        RandomEngine b(7);
        for (int i = 0; i < 200000; ++i) {
            // A fresh distribution for each draw keeps any state from carrying over, and both
            // engines advance together.
            const double expected = std::uniform_real_distribution<double>(0.0, span)(a);
            // Exact equality is intended. A difference in the last bit could tip a close score and
            // change a kit.
            ASSERT_EQ(uniform_noise(b, span), expected) << "draw " << i << " span " << span;
        }
        // The largest draws round to 1 before scaling.
        ListedDraws edges{{0, 1, (1ull << 53) + 1, ~0ull >> 1, ~0ull - 1024, ~0ull - 1, ~0ull}};
        // Each listed value goes into an engine that holds nothing else, so the library must
        // finish with a single draw. (1ull << 53) + 1 is the first whole number a double cannot
        // represent, which tests the rounding on conversion.
        for (const std::uint64_t draw : edges.values) {
            ListedDraws one{{draw}};
            EXPECT_EQ(uniform_noise_of(draw, span), std::uniform_real_distribution<double>(0.0, span)(one))
                << "draw " << draw << " span " << span;
        }
    }
}

TEST(KeptPoolChoices, KitAfterKitMatchesWorkingEverythingOut) {
    const PadTopographyPreset preset = layered_preset();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::vector<SampleInfo> pool = varied_pool(seed % 2 ? 4000 : 900, seed);
        // Prepared once and reused for four kits, which is what could let a kept list go stale.
        const auto prepared = prepare_pool(pool);
        const PoolFacts& facts = prepared->facts;
        const std::string vibe = seed % 2 ? "Dark Boom Bap" : "ghost punch";
        UsageCounts usage;
        PathSet recent;
        // Engine a serves the calls that use the kept lists and b those that do not. Each call on
        // one must be matched by its counterpart on the other.
        std::mt19937_64 a(seed);
        std::mt19937_64 b(seed);
        for (int kit = 0; kit < 4; ++kit) {
            // Depends on usage and recent, which change after each kit, so it is looked up again
            // inside the loop.
            const PoolAvoidance avoidance = look_up_avoidance(facts, usage, recent);
            // The lookups receive a raw pointer to these hits, so hits must stay in scope for as
            // long as lookups is used.
            const auto hits = prepared->word_hits(vibe_keywords(vibe));
            const PoolLookups lookups = prepared->lookups(avoidance, hits.get());

            ASSERT_EQ(LlmClient::select_diverse_candidate_indices(pool, vibe, "standard", &recent, a, lookups),
                      LlmClient::select_diverse_candidate_indices(pool, vibe, "standard", &recent, b))
                << "seed " << seed << " kit " << kit;
            const KitSelection with = content_aware_dsp_kit_selection(pool, vibe, "standard", usage, recent, a, lookups);
            // Both selections start from the same engine state because the candidate check before
            // them was equal too. An early difference would otherwise show up here as a misleading
            // failure.
            ASSERT_EQ(with.picks, content_aware_dsp_kit_selection(pool, vibe, "standard", usage, recent, b).picks)
                << "seed " << seed << " kit " << kit;

            std::vector<SampleInfo> chosen;
            for (std::size_t pick : with.picks) chosen.push_back(pool[pick]);
            const std::vector<SampleInfo> pads = kit_generation::apply_topography_preset(chosen, pool, preset, a, &facts);
            ASSERT_EQ(pads, kit_generation::apply_topography_preset(chosen, pool, preset, b))
                << "seed " << seed << " kit " << kit;
            // The reference result is built from the same pads, so a failure here concerns the
            // layering alone.
            ASSERT_EQ(build_mpce_64_selection_with_preset(pads, pool, &preset, a, &facts),
                      layers_zone_by_zone(pads, pool, preset, b))
                << "seed " << seed << " kit " << kit;
            // Equal choices could still hide a different number of draws. Taking one more value
            // from each engine exposes that, and leaves the two in step for the next kit.
            ASSERT_EQ(a(), b()) << "the same draws were made, seed " << seed << " kit " << kit;

            // The next kit avoids this one's sounds.
            recent.clear();
            for (const SampleInfo& pad : pads) {
                recent.insert(pad.filepath);
                usage[pad.filepath] += 1;
            }
        }
    }
}

}  // namespace
}  // namespace tessaloom::kit_generation
