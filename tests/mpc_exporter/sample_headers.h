#pragma once
// Sample files for the slice-end tests, built byte by byte: WAV files through the shared WAV
// builder, and FLAC and AIFF headers here. Only headers matter to the measurement, so the audio
// bytes are zeros.
#include <cstdint>
#include <string>

#include "support/test_wav.h"

namespace tessaloom::test::mpc_samples {

inline void put_be(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A plain PCM WAV holding `data_bytes` of silence.
inline std::string pcm_wav(std::uint16_t channels, std::uint16_t bits, std::uint32_t data_bytes) {
    FmtFields fields;
    fields.channels = channels;
    fields.bits_per_sample = bits;
    return WavBuilder().fmt(fields).data(std::string(data_bytes, '\0')).build();
}

inline std::string flac_header(std::uint64_t total_samples) {
    std::string file = "fLaC";
    file += static_cast<char>(0x80);  // last metadata block, type STREAMINFO
    put_be(file, 34, 3);
    std::string info(18, '\0');
    info[12] = static_cast<char>(0xF0);  // bits per sample and channels; not read here
    info[13] = static_cast<char>(0xF0 | ((total_samples >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) info[14 + i] = static_cast<char>((total_samples >> (8 * (3 - i))) & 0xFF);
    file += info;
    file += std::string(16, '\0');  // MD5 of the audio
    return file;
}

inline std::string aiff_file(const std::string& form_type, std::uint32_t frames, bool odd_chunk_before_comm) {
    std::string chunks;
    if (odd_chunk_before_comm) {
        chunks += "NAME";
        put_be(chunks, 3, 4);
        chunks += "abc";
        chunks += '\0';  // pad byte after the odd-sized chunk
    }
    chunks += "COMM";
    put_be(chunks, 18, 4);
    put_be(chunks, 2, 2);       // channels
    put_be(chunks, frames, 4);  // sample frames
    put_be(chunks, 16, 2);      // bits
    chunks += std::string(10, '\0');
    std::string file = "FORM";
    put_be(file, chunks.size() + 4, 4);
    file += form_type;
    return file + chunks;
}

}  // namespace tessaloom::test::mpc_samples
