#pragma once
// Smart sample names: fills a naming template. A pure text function; callers add the folder
// and ".wav" and make the result safe as a file name when they need to.
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaloom::enhancer {

inline constexpr std::string_view default_naming_template = "{author}_{kit}_{instrument}_{n}";

// Replaces {author}, {kit}, {instrument}, {n} (index + 1, at least two digits), {name} and
// {vibe} in that order, reduces "__" and "--" once, trims spaces, "-" and "_" from both ends,
// and falls back to "{instrument}_{n}" when nothing is left.
std::string format_sample_name(std::string_view naming_template, std::string_view author,
                               std::string_view kit, std::string_view instrument,
                               std::string_view sample_name, std::string_view vibe,
                               std::uint64_t index);

}  // namespace tessaloom::enhancer
