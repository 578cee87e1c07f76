#pragma once
// Turns one file path into a `SampleInfo`: category, percussion type and note from the file and
// folder names, format and duration from the WAV header when the file opens as WAV (estimated
// from the file size otherwise), pitch by detection for pitched categories, and fixed values for
// the rest. Folder scanning and the file dialogs call it for every audio file.
//
// A plain function without shared state; safe on any thread. It blocks on file reads.
#include <filesystem>
#include <string_view>

#include "records/sample_info.h"

namespace tessaloom::audio_engine {

// Never fails: whatever the file is (missing, not WAV, damaged), the record is complete.
SampleInfo inspect_audio_file(const std::filesystem::path& path);

// The per-category brightness (Hz) of an inspected WAV file.
float category_brightness(std::string_view category);

}  // namespace tessaloom::audio_engine
