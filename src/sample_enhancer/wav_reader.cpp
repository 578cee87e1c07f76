// TEMPORARY: stands in for the sample library's wav_io::open until it lands on main.
#include <cstring>
#include <fstream>
#include <iterator>

#include "sample_enhancer/wav_file.h"

namespace tessaloom::enhancer {

namespace {
std::uint32_t le32(const unsigned char* p) {
    // The top byte is widened to unsigned before the shift, since a value of 128 or more would not
    // fit a signed int. Bytes 44 AC 00 00 give 44100.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

// Loads the whole file into memory, walks its chunks and returns at the first "data" chunk that
// follows a usable "fmt " chunk. Chunks after that one are not looked at.
Result<PcmAudio> read_wav_f32(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::string bytes;
    try {
        std::ifstream in(path, std::ios::binary);
        bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            return fail("Can't read " + name + ": could not read the file");
        }
    } catch (const std::exception& error) {
        return fail("Can't read " + name + ": could not read the file (" + error.what() + ")");
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        return fail("Can't read " + name + ": not a WAV file");
    }
    PcmAudio audio;
    std::uint16_t format = 0;
    bool have_fmt = false;
    std::size_t offset = 12;
    while (offset + 8 <= bytes.size()) {
        std::uint32_t size = le32(data + offset + 4);
        const unsigned char* body = data + offset + 8;
        // Limits the declared size to the bytes present, so a file cut short still yields the
        // samples it has.
        std::size_t available = std::min<std::size_t>(size, bytes.size() - offset - 8);
        if (std::memcmp(data + offset, "fmt ", 4) == 0 && available >= 16) {
            format = le16(body);
            audio.channels = le16(body + 2);
            audio.sample_rate = le32(body + 4);
            audio.bit_depth = le16(body + 14);
            // The extensible format stores the actual sample format in the first two bytes of its
            // sub-format field, at byte 24, hence the 26 bytes needed.
            if (format == 0xFFFE && available >= 26) {
                format = le16(body + 24);
            }
            have_fmt = true;
        } else if (std::memcmp(data + offset, "data", 4) == 0 && have_fmt) {
            std::size_t width = audio.bit_depth / 8;
            if (width == 0 || audio.channels == 0) break;
            // Half the integer range: 32768 for 16 bits, so -32768 becomes -1.0 and 32767 stays
            // just below 1.0.
            float scale = static_cast<float>(1u << (audio.bit_depth - 1));
            // An incomplete sample at the end is dropped.
            for (std::size_t i = 0; i + width <= available; i += width) {
                const unsigned char* p = body + i;
                // Float samples are copied bit for bit, without scaling or clipping.
                if (format == 3 && width == 4) {
                    float value;
                    std::memcpy(&value, p, 4);
                    audio.samples.push_back(value);
                } else {
                    std::int32_t value = 0;
                    // 8-bit samples are unsigned with silence at 128; wider ones are signed, and
                    // the 24-bit case shifts up and back down to extend its sign.
                    if (width == 1) value = static_cast<std::int32_t>(p[0]) - 128;
                    else if (width == 2) value = static_cast<std::int16_t>(le16(p));
                    else if (width == 3) value = static_cast<std::int32_t>((p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16)) << 8) >> 8;
                    else value = static_cast<std::int32_t>(le32(p));
                    audio.samples.push_back(static_cast<float>(value) / scale);
                }
            }
            // An empty "data" chunk also ends here, as a success with no samples.
            return audio;
        }
        // Chunks are padded to an even length: a body of 5 bytes advances the offset by 14.
        offset += 8 + size + (size & 1);
    }
    return fail("Can't read " + name + ": no data");
}

}  // namespace tessaloom::enhancer
