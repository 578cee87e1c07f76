#include "kit_generation/sound_text.h"

#include <cstdlib>

#include "audio_engine/classification.h"
#include "unicode_text.h"

namespace tessaloom::kit_generation {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
        if (contains(text, word)) return true;
    }
    return false;
}

bool is_loop_lowered(const SampleInfo& sample, std::string_view lower_category, std::string_view lower_name) {
    if (sample.sample_type && *sample.sample_type == "loop") return true;
    if (lower_category == "loop") return true;
    return contains(lower_name, "loop") || contains(lower_name, "stem");
}

bool is_melodic_category(std::string_view lower_category) {
    return lower_category == "loop" || lower_category == "vocal" || lower_category == "synth";
}

bool is_loop_sample(const SampleInfo& sample) {
    return is_loop_lowered(sample, unicode::to_lower(sample.category_heuristic), unicode::to_lower(sample.filename));
}

bool is_known_note(std::string_view note) { return !note.empty() && note != "Unknown"; }

std::optional<int> key_distance(std::string_view a, std::string_view b) {
    const auto pa = audio_engine::note_to_pitch_class(a);
    const auto pb = audio_engine::note_to_pitch_class(b);
    if (!pa || !pb) return std::nullopt;
    const int d = std::abs(*pa - *pb) % 12;
    return d < 12 - d ? d : 12 - d;
}

}  // namespace tessaloom::kit_generation
