/*
 * Answers text and pitch questions about samples: the word tests search lower-cased fields for a
 * substring, and key_distance folds the gap between two pitch classes to the shorter way round the
 * octave.
 */
#include "kit_generation/sample_traits.h"

#include <string>

#include "audio_engine/classification.h"
#include "base/unicode_text.h"

namespace tessaloom::kit_generation {

namespace {

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool perc_type_or_name_contains(const SampleInfo& sample, std::string_view word) {
    // A perc_type without the word does not settle the answer; the file name is still searched.
    if (sample.perc_type && contains(unicode::to_lower(*sample.perc_type), word)) return true;
    return contains(unicode::to_lower(sample.filename), word);
}

}  // namespace

bool is_loop_sample(const SampleInfo& sample) {
    if (sample.sample_type && *sample.sample_type == "loop") return true;
    if (unicode::to_lower(sample.category_heuristic) == "loop") return true;
    const std::string name = unicode::to_lower(sample.filename);
    return contains(name, "loop") || contains(name, "stem");
}

bool sample_says_clap(const SampleInfo& sample) { return perc_type_or_name_contains(sample, "clap"); }

bool sample_says_cymbal(const SampleInfo& sample) { return perc_type_or_name_contains(sample, "cymbal"); }

bool is_known_note(std::string_view note) { return !note.empty() && note != "Unknown"; }

std::optional<int> key_distance(std::string_view a, std::string_view b) {
    const auto pa = audio_engine::note_to_pitch_class(a);
    const auto pb = audio_engine::note_to_pitch_class(b);
    if (!pa || !pb) return std::nullopt;
    // Pitch classes 11 and 1 differ by 10, and 12 - 10 = 2 is shorter, so their distance is 2.
    const int d = (*pa > *pb ? *pa - *pb : *pb - *pa) % 12;
    return d < 12 - d ? d : 12 - d;
}

}  // namespace tessaloom::kit_generation
