// Fuzz target: the header readers that see every sample file a user points us at. The WAV
// reader (and its header repair) reads the bytes as a file held in memory and decodes every
// sample it announces; the FLAC and AIFF header parsers and the container sniffer read the same
// bytes. Any crash, leak or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wav_io/audio_headers.h"
#include "wav_io/wav_io.h"

using namespace tessaloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view view(bytes);

    (void)wav_io::sniff_audio_container(view);
    if (const auto flac = wav_io::parse_flac_header(view)) (void)flac->duration();
    if (const auto aiff = wav_io::parse_aiff_header(view)) (void)aiff->duration();

    const wav_io::RepairOutcome repaired = wav_io::rebuild_header(view);
    for (const std::string* source : {&bytes, repaired.rebuilt ? &*repaired.rebuilt : nullptr}) {
        if (source == nullptr) continue;
        auto reader = wav_io::WavReader::create(wav_io::WavInput::from_memory(*source));
        if (!reader) {
            (void)wav_io::describe_error(reader.error());
            continue;
        }
        (void)reader->frames();
        std::vector<float> block(4096);
        // Every announced sample is decoded; a short input ends the loop (consumed == 0).
        for (int rounds = 0; reader->samples_left() > 0 && rounds < 4096; ++rounds) {
            const wav_io::SampleBlock got = reader->read_normalized(std::span<float>(block));
            if (got.consumed == 0) break;
        }
    }
    return 0;
}
