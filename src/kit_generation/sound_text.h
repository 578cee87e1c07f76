#pragma once
// Word tests on texts that were lower-cased once (full Unicode case mapping), for the steps that
// test every sample of a large pool many times. The tests on whole samples are in sample_traits.h.
//
// Plain functions without shared state; safe on any thread.
#include <initializer_list>
#include <string_view>

#include "records/sample_info.h"

namespace tessaloom::kit_generation {

inline bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words);

// The loop test on texts already lower-cased: `sample_type` exactly "loop", or the category
// exactly "loop", or the file name containing "loop" or "stem".
bool is_loop_lowered(const SampleInfo& sample, std::string_view lower_category, std::string_view lower_name);

// The category lower-cased is exactly "loop", "vocal" or "synth".
bool is_melodic_category(std::string_view lower_category);

}  // namespace tessaloom::kit_generation
