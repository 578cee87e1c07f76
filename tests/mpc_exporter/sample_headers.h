#pragma once
// Small sample files for the track-file tests, built byte by byte: WAV files with chosen chunk
// layouts, FLAC and AIFF headers. Only headers matter to the slice-end measurement, so the audio
// bytes are zeros.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessaloom::test {

inline void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void put_be(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string riff_chunk(const std::string& id, const std::string& body, bool pad_odd = true) {
    std::string chunk = id;
    put_le(chunk, static_cast<std::uint32_t>(body.size()), 4);
    chunk += body;
    if (pad_odd && body.size() % 2 == 1) chunk += '\0';
    return chunk;
}

inline std::string fmt_body(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    std::string body;
    put_le(body, format, 2);
    put_le(body, channels, 2);
    put_le(body, rate, 4);
    put_le(body, rate * channels * (bits / 8), 4);
    put_le(body, static_cast<std::uint32_t>(channels * (bits / 8)), 2);
    put_le(body, bits, 2);
    return body;
}

inline std::string riff_file(const std::string& chunks) {
    std::string file = "RIFF";
    put_le(file, static_cast<std::uint32_t>(chunks.size() + 4), 4);
    file += "WAVE";
    return file + chunks;
}

// A plain PCM WAV with `data_bytes` of silence.
inline std::string pcm_wav(std::uint16_t channels, std::uint16_t bits, std::uint32_t data_bytes,
                           std::uint32_t rate = 44100) {
    return riff_file(riff_chunk("fmt ", fmt_body(1, channels, rate, bits)) +
                     riff_chunk("data", std::string(data_bytes, '\0')));
}

inline std::string flac_header(std::uint64_t total_samples) {
    std::string file = "fLaC";
    file += static_cast<char>(0x80);  // last metadata block, type STREAMINFO
    put_be(file, 34, 3);
    std::string info(18, '\0');
    info[10] = static_cast<char>(0x0A);  // 44.1 kHz, stereo, 16 bits: values do not matter here
    info[13] = static_cast<char>(0xF0 | ((total_samples >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) info[14 + i] = static_cast<char>((total_samples >> (8 * (3 - i))) & 0xFF);
    file += info;
    file += std::string(16, '\0');  // MD5
    return file;
}

inline std::string aiff_file(const std::string& form_type, std::uint32_t frames, bool chunk_before_comm) {
    std::string chunks;
    if (chunk_before_comm) {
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
    put_be(file, static_cast<std::uint32_t>(chunks.size() + 4), 4);
    file += form_type;
    return file + chunks;
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tessaloom::test
