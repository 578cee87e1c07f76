#pragma once
// Pad colours of written MPC programs, chosen from a sample's category.
#include <cstdint>
#include <string_view>

namespace tessaloom::mpc {

// Colour used for percussion and every category no other row matches.
inline constexpr std::uint32_t percussion_pad_color = 0x00CC44;

// The category's colour as 0xRRGGBB; 0 only for an empty (or all white-space) category.
std::uint32_t get_pad_color(std::string_view category);

}  // namespace tessaloom::mpc
