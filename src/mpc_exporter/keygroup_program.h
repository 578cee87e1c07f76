#pragma once
// The keygroup program (.xpm): one keygroup over the whole keyboard with one layer, mono with
// legato glide, so a single tuned sample plays chromatically from its root note.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tessaloom::mpc {

// The program text; `glide_seconds` is written as the portamento time with six decimals.
std::string keygroup_xpm_text(std::string_view program_name, std::string_view sample_file,
                              std::string_view sample_name, std::uint8_t root_note, float glide_seconds);

// Writes `keygroup_xpm_text` to `path`, replacing the file. Returns the write error, or no error.
std::error_code generate_keygroup_xpm(std::string_view program_name, std::string_view sample_file,
                                      std::string_view sample_name, std::uint8_t root_note,
                                      const std::filesystem::path& path, float glide_seconds);

}  // namespace tessaloom::mpc
