#pragma once
// Small tests on samples shared by the steps of kit generation: the loop test, key distance, and
// whether a sound is a clap or a cymbal.
//
// Texts are lower-cased with full Unicode case mapping before words are looked for. Pure
// functions; safe on any thread.
#include <optional>
#include <string_view>

#include "records/sample_info.h"

namespace tessaloom::kit_generation {

// A loop: `sample_type` exactly "loop", `category_heuristic` lower-cased exactly "loop", or a
// file name that contains "loop" or "stem" in any letter case.
bool is_loop_sample(const SampleInfo& sample);

// The library files claps under "Snare" and cymbals under "Hihat", so a "Clap" or "Cymbal"
// category never appears there. These recognise such sounds by their `perc_type` or file name:
// either, lower-cased, contains "clap" (respectively "cymbal").
bool sample_says_clap(const SampleInfo& sample);
bool sample_says_cymbal(const SampleInfo& sample);

// A note is known when it is not empty and not exactly "Unknown".
bool is_known_note(std::string_view note);

// Distance 0-6 between the pitch classes of two notes, or nothing when either has none.
std::optional<int> key_distance(std::string_view a, std::string_view b);

// Distances 0, 3, 4 and 5 count as in key; 1 and 6 clash; 2 is neither.
inline bool is_in_key(int distance) { return distance == 0 || distance == 3 || distance == 4 || distance == 5; }

// A strict weak ordering for "highest score first": NaN scores are equivalent to each other and
// come after every number. Use it with std::stable_sort so that equal scores keep their order; a
// comparator that let NaN compare equal to everything would break the ordering that std::sort
// relies on.
inline bool score_before(double a, double b) {
    const bool a_nan = a != a;
    const bool b_nan = b != b;
    if (a_nan || b_nan) return !a_nan && b_nan;
    return a > b;
}

}  // namespace tessaloom::kit_generation
