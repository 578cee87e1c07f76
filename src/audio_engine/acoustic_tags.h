#pragma once
// Short display tags for a sample ("Key: A1", "Envelope: Tight Hit", "48kHz/24-bit", …) from a
// few facts about it. Pure function; safe on any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::audio_engine {

std::vector<std::string> generate_acoustic_tags(std::string_view file_name, std::string_view category,
                                                std::string_view note, float pitch_hz, float duration_seconds,
                                                float brightness_hz, std::uint32_t bpm, std::uint32_t sample_rate,
                                                std::uint16_t bit_depth);

}  // namespace tessaloom::audio_engine
