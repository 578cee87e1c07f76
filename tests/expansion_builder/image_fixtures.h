/*
 * Builds small PNG files in memory and can write them to disk. Pixel rows are gathered as raw
 * bytes, packed into a zlib stream, wrapped by png_chunk into IHDR, IDAT and IEND, and put after
 * the PNG signature. Only write_png touches the disk, so a test that needs just the bytes can call
 * the builders directly.
 */
#pragma once
// Picture files for cover tests, written byte by byte here (zlib for the PNG stream), so the
// decoder under test never reads what its own encoder wrote.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/test_wav.h"

namespace tessaloom::test {

// PNG stores integers with the most significant byte first. Shifting gives that order whatever the
// host's own is: 258 becomes 0, 0, 1, 2.
inline std::string be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

inline std::string png_chunk(const std::string& type, const std::string& data) {
    // The checksum covers type and data but not the length, and the length counts the data alone,
    // so an empty IEND chunk has length 0 and still a checksum over its type.
    std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// An RGB PNG whose left half is one colour and right half another.
inline std::string two_colour_png(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> left,
                                  std::array<std::uint8_t, 3> right) {
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        for (std::uint32_t x = 0; x < width; ++x) {
            // The division rounds down, so a width of 5 gives two left pixels and three right
            // ones, and a width of 1 shows the right colour only.
            const auto& colour = x < width / 2 ? left : right;
            raw.append(reinterpret_cast<const char*>(colour.data()), 3);
        }
    }
    // compressBound gives room for the worst case. compress2 then sets size to the bytes used, and
    // the resize drops the unused tail so that it does not end up in IDAT.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 6);
    packed.resize(size);
    const std::string header = be32(width) + be32(height) + std::string{8, 2, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", packed) +
           png_chunk("IEND", "");
}

// A PNG of one colour: RGB, or RGBA with the given alpha.
inline std::string solid_png(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             int alpha = -1) {
    // Alpha 0 still makes an RGBA picture, a fully transparent one. The colour type in the header
    // has to agree with this flag: type 6 has four bytes per pixel, type 2 has three.
    const bool with_alpha = alpha >= 0;
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');  // no filter
        for (std::uint32_t x = 0; x < width; ++x) {
            raw.push_back(static_cast<char>(r));
            raw.push_back(static_cast<char>(g));
            raw.push_back(static_cast<char>(b));
            if (with_alpha) raw.push_back(static_cast<char>(alpha));
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 6);
    packed.resize(size);
    const std::string header = be32(width) + be32(height) + std::string{8, static_cast<char>(with_alpha ? 6 : 2), 0, 0, 0};
    return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", packed) +
           png_chunk("IEND", "");
}

inline void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                      std::uint8_t r = 200, std::uint8_t g = 40, std::uint8_t b = 40, int alpha = -1) {
    std::filesystem::create_directories(path.parent_path());
    write_bytes(path, solid_png(width, height, r, g, b, alpha));
}

}  // namespace tessaloom::test
