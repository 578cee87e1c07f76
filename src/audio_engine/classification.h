#pragma once
// Name-based classification and pitch helpers shared by inspection, detail analysis, the kit
// audit and the polishing, duplicate and export tools. The category and note spellings they
// return are stored in the library database and used everywhere, so they are fixed texts.
//
// Plain functions without shared state; safe on any thread. `pitch_hz_and_note` reads the file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom::audio_engine {

// Categories in the order they are tested; "Percussion" is the default.
inline constexpr std::string_view category_kick = "Kick";
inline constexpr std::string_view category_snare = "Snare";
inline constexpr std::string_view category_hihat = "Hihat";
inline constexpr std::string_view category_bass = "Bass";
inline constexpr std::string_view category_vocal = "Vocal";
inline constexpr std::string_view category_synth = "Synth";
inline constexpr std::string_view category_loop = "Loop";
inline constexpr std::string_view category_percussion = "Percussion";

struct PitchAndNote {
    float hz = 0.0f;
    std::string note;
    bool operator==(const PitchAndNote&) const = default;
};

// Category from keywords in the lower-cased file name and folder name (joined by one space).
std::string infer_category(std::string_view file_name, std::string_view folder_name);

// Percussion sub-type from keywords in the lower-cased file name, or nothing.
std::optional<std::string> infer_perc_type(std::string_view file_name);

// A note written in the file name ("Kick_C1.wav" → 32.70 Hz, "C1"), or nothing.
std::optional<PitchAndNote> parse_note_from_filename(std::string_view file_name);

// For every lag in [first_lag, last_lag]: `cross` = the sum of y[k]·y[k + lag] and `shifted` = the
// sum of y[k + lag]² over k = 0, 1, … while k + lag < y.size(), each added up in single precision
// in that order from 0, so the sums equal those of a loop over one lag at a time bit for bit.
// The lags are worked on side by side: each lag's sum is one long chain of dependent adds.
struct LagSums {
    std::vector<float> cross;    // index lag − first_lag
    std::vector<float> shifted;
};
// `widest_registers` false keeps to four lanes, the width every processor has (for tests).
LagSums lag_correlations(std::span<const float> y, std::size_t first_lag, std::size_t last_lag,
                         bool widest_registers = true);

// Fundamental of mono samples by autocorrelation over at most the first 4096 values, or nothing
// (rate 0, fewer than 512 samples, near silence, no clear period, outside 20-800 Hz).
std::optional<PitchAndNote> detect_pitch_autocorrelation(std::span<const float> samples, std::uint32_t sample_rate);

// Pitch class 0-11 (C = 0) from a note text such as "Db3", "bb", "F#m", or nothing.
std::optional<int> note_to_pitch_class(std::string_view note);

// Pitch and note of a sample: from its file name; else, for Kick, Bass, Synth and Vocal, detected
// from the first 2048 frames of the WAV file mixed to mono; else the category's fixed fallback.
PitchAndNote pitch_hz_and_note(const std::filesystem::path& path, std::string_view file_name,
                               std::string_view category);

// File name and folder name of a path as inspection sees them: the last component when it is
// valid UTF-8, else "sample"; the parent's last component when valid UTF-8, else "".
std::string sample_file_name(const std::filesystem::path& path);
std::string sample_folder_name(const std::filesystem::path& path);

}  // namespace tessaloom::audio_engine
