#pragma once
// Pitch detection over an already open WAV reader, shared by `pitch_hz_and_note` and inspection
// (which has the file open already and need not open it twice).
#include <optional>
#include <string_view>

#include "audio_engine/classification.h"
#include "wav_io/wav_io.h"

namespace tessaloom::audio_engine {

// Detects from the first 2048 frames mixed to mono; the reader must stand at its first sample.
std::optional<PitchAndNote> detect_pitch_from_reader(wav_io::WavReader& reader);

// 55.0 Hz "A1" for Kick, 43.65 Hz "F1" for Bass, 130.81 Hz "C" for everything else.
PitchAndNote category_fallback_pitch(std::string_view category);

}  // namespace tessaloom::audio_engine
