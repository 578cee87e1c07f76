#pragma once
// Looking into written kit folders from tests and benchmarks: WAV and JPEG headers read byte by
// byte (independent of the writers), whole-file reads and a listing of a folder's names.
// No GoogleTest dependency, so the benchmarks can link this file as well.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/sample_info.h"
#include "support/test_wav.h"

namespace tessaloom::test {

struct WavHeader {
    std::uint16_t format_tag = 0;  // 1 integer PCM, 3 float; the sub-format for extensible files
    bool extensible = false;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 0;
    std::uint32_t data_bytes = 0;
    std::uint32_t frames() const { return bits == 0 || channels == 0 ? 0 : data_bytes / (bits / 8) / channels; }
};

// Nothing when the file is not a RIFF/WAVE file with a format and a data chunk.
std::optional<WavHeader> read_wav_header(const std::filesystem::path& path);

struct JpegInfo {
    bool valid = false;        // starts with SOI and has a frame header
    bool baseline = false;     // frame header SOF0
    bool progressive = false;  // frame header SOF2
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
};

JpegInfo read_jpeg_info(const std::string& bytes);

std::string read_file(const std::filesystem::path& path);

// Names of the direct entries of a folder (empty when it cannot be listed).
std::set<std::string> entry_names(const std::filesystem::path& folder);

// A generated one-shot: a decaying sine of `hz`, `seconds` long, in the given encoding.
void write_one_shot(const std::filesystem::path& path, double seconds, std::uint32_t sample_rate,
                    SampleEncoding encoding, std::uint16_t channels = 1, double hz = 220.0);

// A SampleInfo for a file with a category, as the kit writers receive it.
SampleInfo sample_record(const std::filesystem::path& path, const std::string& category);

}  // namespace tessaloom::test
