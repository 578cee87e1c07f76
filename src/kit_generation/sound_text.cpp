/*
 * Answers yes-or-no questions about a sample by looking for words in its type, category and file
 * name; callers pass category and name already lower-cased, because the comparisons are
 * case-sensitive and "Loop" would not match "loop".
 */
#include "kit_generation/sound_text.h"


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

}  // namespace tessaloom::kit_generation
