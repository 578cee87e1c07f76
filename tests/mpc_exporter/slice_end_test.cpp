// Measuring the last frame of a sample from its header for the track file's slice ends.
#include <gtest/gtest.h>

#include "mpc_exporter/sample_headers.h"
#include "mpc_exporter/temp_folder.h"
#include "mpc_exporter/track_records.h"

namespace tessaloom::mpc {
namespace {

TEST(SliceEnd, MeasuresHeadersOfEveryKnownKind) {
    using namespace tessaloom::test;
    using namespace tessaloom::test::mpc_samples;
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t expected;
    };
    FmtFields stereo16;
    stereo16.channels = 2;
    FmtFields adpcm_format;
    adpcm_format.format_tag = 2;  // refused by the library reader; the chunk walk measures it
    const std::string odd_chunk_first =
        WavBuilder().fmt(stereo16).chunk("LIST", "abc").data(std::string(4000, '\0')).build();
    const std::string short_fmt =
        WavBuilder().chunk("fmt ", std::string(14, '\x02')).data(std::string(3000, '\0')).build();
    const std::string adpcm = WavBuilder().fmt(adpcm_format).data(std::string(1000, '\0')).build();
    // A format chunk whose size field is absurd must not be read whole.
    const std::string huge_fmt =
        WavBuilder().chunk("fmt ", fmt_body(FmtFields{}), 0x7FFFFFFF).data(std::string(600, '\0')).build();
    // A streaming-style data size: the library reader counts the audio actually present; the
    // chunk walk alone would take the stated size.
    const std::string unbounded_data = WavBuilder().fmt(FmtFields{}).data(std::string(1000, '\0'), 0xFFFFFFFF).build();
    const Case cases[] = {
        {"unbounded.wav", unbounded_data, 499},
        {"overstated.wav", WavBuilder().fmt(FmtFields{}).data(std::string(100, '\0'), 20000).build(), 9999},
        {"stereo16.wav", pcm_wav(2, 16, 176400), 44099},
        {"mono24.wav", pcm_wav(1, 24, 3000), 999},
        {"mono8.wav", pcm_wav(1, 8, 500), 499},
        {"odd_chunk.wav", odd_chunk_first, 999},
        {"short_fmt.wav", short_fmt, 1499},  // defaults: 1 channel, 16 bits
        {"adpcm.wav", adpcm, 499},
        {"huge_fmt.wav", huge_fmt, 88199},
        {"two_frames.wav", pcm_wav(1, 16, 4), 1},
        {"one_frame.wav", pcm_wav(1, 16, 2), 88199},
        {"no_data.wav", WavBuilder().fmt(FmtFields{}).build(), 88199},
        {"empty.wav", "", 88199},
        {"text.wav", "just some text, not audio", 88199},
        {"sound.flac", flac_header(96000), 95999},
        {"big.flac", flac_header((std::uint64_t{1} << 32) + 10), (std::uint64_t{1} << 32) + 9},
        {"sound.aif", aiff_file("AIFF", 1000, false), 999},
        {"named.aifc", aiff_file("AIFC", 1000, true), 999},
        {"one.aif", aiff_file("AIFF", 1, false), 88199},
        {"comm_missing.aif", aiff_file("AIFF", 1000, false).substr(0, 14), 88199},
        // Only the frame count is read: a COMM chunk cut right after it still measures.
        {"comm_cut_after_frames.aif", aiff_file("AIFF", 1000, false).substr(0, 26), 999},
        {"comm_cut_in_frames.aif", aiff_file("AIFF", 1000, false).substr(0, 25), 88199},
    };
    TempFolder folder;
    for (const Case& item : cases) {
        write_bytes(folder / item.name, item.bytes);
        EXPECT_EQ(wav_end_frame_for_slice_info(folder / item.name), item.expected) << item.name;
    }
    EXPECT_EQ(wav_end_frame_for_slice_info(folder / "missing.wav"), 88199u);
    EXPECT_EQ(wav_end_frame_for_slice_info(folder.path()), 88199u);
}

}  // namespace
}  // namespace tessaloom::mpc
