#pragma once
// The last review of a kit before it is written, whoever chose its pads: no file on two pads,
// every pad's sound fits its slot's role, short-sample kits carry no long samples, the 808 does
// not collide with the kick in the sub-bass, tonal pads sit in the kit's key, and the four
// layers of a 64-zone pad belong together. Offending samples are replaced from the pool where a
// fitting one exists; every change is reported.
//
// Pure apart from the random engine it is given; safe on any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/random_source.h"
#include "pad_presets/pad_preset_records.h"
#include "records/record_codec.h"
#include "records/sample_info.h"

namespace tessaloom::kit_generation {
struct PoolFacts;
}

namespace tessaloom::kit_generation {

struct CurationReport {
    std::string curation_mode;
    float max_duration_sec = 0.0f;
    std::uint64_t auto_truncated_count = 0;  // filled in by the caller after writing
    std::uint64_t role_clashes_resolved = 0;
    std::uint64_t harmonic_clashes_resolved = 0;
    std::uint64_t sub_collisions_resolved = 0;
    std::uint64_t intra_pad_clashes_resolved = 0;
    std::uint64_t duplicate_pads_resolved = 0;
    std::vector<std::string> actions;  // one message per change, in order
    bool curated_by_agent = true;

    bool operator==(const CurationReport&) const = default;

    static auto fields() {
        using Self = CurationReport;
        return records::record<Self>(
            "CurationReport", records::field("curation_mode", &Self::curation_mode),
            records::field("max_duration_sec", &Self::max_duration_sec),
            records::field("auto_truncated_count", &Self::auto_truncated_count),
            records::field("role_clashes_resolved", &Self::role_clashes_resolved),
            records::field("harmonic_clashes_resolved", &Self::harmonic_clashes_resolved),
            records::field("sub_collisions_resolved", &Self::sub_collisions_resolved),
            records::field("intra_pad_clashes_resolved", &Self::intra_pad_clashes_resolved),
            records::field("duplicate_pads_resolved", &Self::duplicate_pads_resolved),
            records::field("actions", &Self::actions),
            records::field("curated_by_agent", &Self::curated_by_agent));
    }
};

// Runs the four passes over the pad list and, when it holds at least 64 layers, the quadrant
// list (element pad × 4 + quadrant), changing both in place. Slot i of the preset (by list
// position; nullptr for none) gives pad i's expected role. In the mode "short_one_shots" the
// maximum duration limits pads and replacements. An empty pool or pad list changes nothing.
// `facts`, when given, are the pool's (kit_generation/pool_facts.h); the result is the same.
CurationReport curate_kit_before_export(std::vector<SampleInfo>& pads, std::vector<SampleInfo>& quadrants,
                                        const std::vector<SampleInfo>& pool, const PadTopographyPreset* preset,
                                        std::string_view mode, float max_duration, RandomEngine& random,
                                        const PoolFacts* facts = nullptr);

// The writer's truncations entered into a report: `auto_truncated_count` becomes `count`, and
// when it is above 0 the message "Auto-truncated {count} samples to <= {max:.2}s" followed by
// `suffix` is appended to the actions.
void note_truncations(CurationReport& report, std::size_t count, float max_duration, std::string_view suffix);

}  // namespace tessaloom::kit_generation
