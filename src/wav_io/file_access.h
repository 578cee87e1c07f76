#pragma once
// Low-level file access shared by the WAV input and the header repair; counts bytes read for the
// test seam `file_bytes_read_on_this_thread`.
#include <cstdint>
#include <filesystem>
#include <string>

#include "wav_io/wav_io.h"

namespace tessaloom::wav_io::detail {

std::string os_error_text(int error_number);
WavResult<int> open_read_only(const std::filesystem::path& path);
// One read(2), retried on EINTR.
WavResult<std::size_t> read_some(int fd, char* destination, std::size_t length);
// Reads up to `length` bytes at `offset`; fewer only at the end of the file.
WavResult<std::size_t> read_at(int fd, std::uint64_t offset, char* destination, std::size_t length);

}  // namespace tessaloom::wav_io::detail
