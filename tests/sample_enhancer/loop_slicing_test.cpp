// Loop slicing: cut points, files, fades, polishing and failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/staged_file.h"
#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/file_helpers.h"
#include "sample_enhancer/loop_signals.h"
#include "sample_enhancer/loop_slicing.h"
#include "sample_enhancer/polishing_chain.h"
#include "sample_enhancer/sample_metrics.h"
#include "support/temp_env.h"
#include "support/test_wav.h"
#include "wav_io/wav_file.h"

namespace tessaloom::enhancer {
namespace {

namespace fs = std::filesystem;
using testing::hit;
using testing::steady;
using testing::ToneWindow;
using testing::window_loop;

// Writes interleaved samples as 16-bit PCM and returns the path, so a test can build its fixture
// in one expression. The 16-bit rounding means the file holds slightly different values from the
// doubles passed in; a test that needs the slicer's exact input has to read the file back.
fs::path write_loop(const fs::path& path, const std::vector<double>& samples, std::uint16_t channels = 1,
                    std::uint32_t rate = 44100) {
    test::write_wav(path, samples, {rate, channels, test::SampleEncoding::pcm16});
    return path;
}

// A failed read records a test failure and yields empty audio instead of asking a failed result
// for its value, so the caller's size checks fail too.
wav_io::PcmAudio read(const fs::path& path) {
    Result<wav_io::PcmAudio> audio = wav_io::read_wav_f32(path);
    EXPECT_TRUE(audio.ok()) << (audio.ok() ? "" : audio.error());
    return audio.ok() ? audio.value() : wav_io::PcmAudio{};
}

// The boundaries the slicer cuts a mono loop at.
std::vector<std::size_t> boundaries_of(const std::vector<double>& loop, std::uint32_t rate = 44100) {
    // The onset code takes float samples, so the doubles are narrowed here. They skip the 16-bit
    // rounding of a written file, which moves no cut as long as the envelope steps in a fixture
    // are much larger than one 16-bit step.
    const std::vector<float> mono(loop.begin(), loop.end());
    return loop_slice_boundaries(onset_candidates(mono, rate), mono.size(), rate);
}

// The 17 boundaries of 16 equal slices when no onset cuts. The step is a whole-number division, so
// the remainder lands in the last slice: 88,200 / 16 gives 5,512, the last inner point is 15 ×
// 5,512 = 82,680, and 5,520 frames are left after it.
std::vector<std::size_t> grid(std::size_t frames) {
    std::vector<std::size_t> points{0};
    for (std::size_t j = 1; j <= 15; ++j) points.push_back(j * (frames / 16));
    points.push_back(frames);
    return points;
}

TEST(LoopSlicing, SteadyToneIsCutOnTheGrid) {
    test::TempDir dir;
    // 88,200 frames (2 s) of a tone with no envelope peak: the cuts are 5,512 × j.
    std::vector<double> tone = window_loop(steady(401, 20, 0.4));
    // 401 windows make 88,220 frames, while 400 would fall short of two seconds. Trimming drops 20
    // frames, exactly one period of the tone.
    tone.resize(88200);
    const fs::path loop = write_loop(dir / "My Loop.wav", tone);
    EXPECT_EQ(boundaries_of(tone), grid(88200));

    // The output folder does not exist yet, so this call also depends on the slicer creating it.
    auto result = chop_loop_to_16_slices(loop.string(), (dir / "out").string(), "My Loop", "Lo-fi");
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result.value().size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        const ProcessedSampleResult& slice = result.value()[i];
        char name[32];
        // The space in the base name becomes an underscore and numbering starts at 01, while
        // original_filename below keeps the space of the source file.
        std::snprintf(name, sizeof name, "My_Loop_Chop_%02zu.wav", i + 1);
        EXPECT_EQ(slice.new_filename, name);
        EXPECT_EQ(slice.output_path, (dir / "out" / name).string());
        EXPECT_EQ(slice.original_path, loop.string());
        EXPECT_EQ(slice.original_filename, "My Loop.wav");
        EXPECT_EQ(slice.status, "success");
        EXPECT_EQ(slice.applied_params, get_preset_by_vibe("Lo-fi"));
        const wav_io::PcmAudio written = read(dir / "out" / name);
        // Written length follows the boundaries exactly: neither fades nor polishing may add or
        // drop frames, and the last slice carries the 8 frames the division left over.
        EXPECT_EQ(written.samples.size(), i < 15 ? 5512u : 5520u);
        EXPECT_EQ(written.sample_rate, 44100u);
        EXPECT_EQ(written.channels, 1u);
        EXPECT_FLOAT_EQ(slice.pre_metrics.duration_sec, written.samples.size() / 44100.0f);
    }
}

TEST(LoopSlicing, OnsetCutsAndGridPoints) {
    // 88,200 frames: step 5,512, radius 2,756, spacing 2,646, margin 882.
    auto loop_with = [](std::size_t frames, std::vector<std::pair<std::size_t, double>> hits) {
        // One window more than the whole-number quotient covers the requested length before the
        // resize: 44,100 / 220 is 200, so 201 windows give 44,220 frames, cut back to 44,100.
        std::vector<ToneWindow> windows = steady(frames / 220 + 1);
        for (auto [at, amplitude] : hits) hit(windows, at, amplitude);
        std::vector<double> loop = window_loop(windows);
        loop.resize(frames);
        return loop;
    };
    {
        SCOPED_TRACE("two attacks 50 ms apart: only the stronger cuts, and it suppresses the grid point near it");
        std::vector<std::size_t> expected = grid(88200);
        expected[4] = 22000;  // 22,048 lies within 2,756 of the cut
        // The attacks start at 22,000 and 24,200. Their distance of 2,200 frames is under the
        // spacing of 2,646, so the one rising to 0.4 gives way to the one rising to 0.6. The
        // neighbouring grid points, 16,536 and 27,560, are more than 2,756 frames away and stay.
        EXPECT_EQ(boundaries_of(loop_with(88200, {{100, 0.6}, {110, 0.4}})), expected);
    }
    {
        SCOPED_TRACE("attacks 10 ms from either end never cut");
        // Window 2 starts at frame 440 and window 398 at 87,560, which is 640 frames before the
        // end; both distances are below the margin of 882.
        EXPECT_EQ(boundaries_of(loop_with(88200, {{2, 0.6}, {398, 0.6}})), grid(88200));
    }
    {
        SCOPED_TRACE("a grid point may lie closer than 60 ms to an onset cut");
        // 44,100 frames: step 2,756, radius 1,378; the cut at 4,400 blocks 5,512 but not 2,756.
        std::vector<std::size_t> expected = grid(44100);
        // 20 × 220 = 4,400. It lies 1,112 frames from 5,512, inside the radius, and 1,644 from
        // 2,756, outside it. Those 1,644 frames are less than the 2,646 that two onsets must keep
        // between them, so the spacing rule does not bind grid points.
        expected[2] = 4400;
        EXPECT_EQ(boundaries_of(loop_with(44100, {{20, 0.6}})), expected);
    }
    {
        SCOPED_TRACE("fifteen strong attacks leave no room for the grid");
        std::vector<std::pair<std::size_t, double>> hits;
        std::vector<std::size_t> expected{0};
        for (std::size_t i = 1; i <= 15; ++i) {
            // Attacks come every 5,500 frames, wide enough for the spacing rule, and fill all
            // fifteen inner cuts. Their amplitudes grow from 0.21 to 0.35, so the strongest comes
            // last, yet the boundaries must still come back in ascending order.
            hits.push_back({25 * i, 0.2 + 0.01 * static_cast<double>(i)});
            expected.push_back(25 * i * 220);
        }
        expected.push_back(88200);
        EXPECT_EQ(boundaries_of(loop_with(88200, hits)), expected);
    }
}

TEST(LoopSlicing, FadesSilenceTheEdges) {
    struct Case {
        std::uint32_t rate;
        std::size_t fade_in;
        std::size_t fade_out;
    };
    // The frame counts are 2 ms in and 4 ms out, rounded down: 44,100 × 0.002 = 88.2 gives 88. At
    // 500 Hz the fades shrink to 1 and 2 frames.
    for (const Case& c : {Case{44100, 88, 176}, Case{48000, 96, 192}, Case{500, 1, 2}}) {
        SCOPED_TRACE(c.rate);
        for (std::uint16_t channels : {1, 2}) {
            // With every sample at 1.0, the value read back is the gain that was applied.
            std::vector<float> samples(1000 * channels, 1.0f);
            fade_slice_edges(samples, channels, c.rate);
            for (std::uint16_t ch = 0; ch < channels; ++ch) {
                EXPECT_EQ(samples[ch], 0.0f);
                EXPECT_EQ(samples[999 * channels + ch], 0.0f);
                // Frame i of the fade-in has gain i / fade_in, so at 44.1 kHz frame 87 holds 87/88
                // and frame 88 is the first untouched one. With a one-frame fade this is 0/1, the
                // zero already checked at frame 0.
                EXPECT_FLOAT_EQ(samples[(c.fade_in - 1) * channels + ch],
                                static_cast<float>(c.fade_in - 1) / static_cast<float>(c.fade_in));
                EXPECT_EQ(samples[c.fade_in * channels + ch], 1.0f);
                // The last frame before the fade-out: at 44.1 kHz frame 823 keeps full level, and
                // frames 824 to 999 are the 176 that fall to zero.
                EXPECT_EQ(samples[(999 - c.fade_out) * channels + ch], 1.0f);
            }
        }
    }
    // Shorter than the fades: both apply, the fade-out over the faded-in frames.
    std::vector<float> tiny(3, 1.0f);
    fade_slice_edges(tiny, 1, 44100);
    // Frame 1 is one step into the fade-in and one step from the end, so both gains multiply: 1/88
    // × 1/176. The comparison is exact, so regrouping the multiplications could break it.
    EXPECT_EQ(tiny, (std::vector<float>{0.0f, 1.0f / 88.0f * (1.0f / 176.0f), 0.0f}));
}

TEST(LoopSlicing, StereoChannelsArePolishedApart) {
    test::TempDir dir;
    // Left a steady tone, right silent: the right channel of every slice stays silent, and the
    // left equals the slice of the same tone as a mono loop.
    std::vector<double> stereo = window_loop(steady(100, 20, 0.5), 2, true);
    // A steady tone has no onset, so both loops are cut on the same grid and their slices can be
    // compared frame by frame.
    const fs::path stereo_loop = write_loop(dir / "stereo.wav", stereo, 2);
    const fs::path mono_loop = write_loop(dir / "mono.wav", window_loop(steady(100, 20, 0.5)));
    auto stereo_slices = chop_loop_to_16_slices(stereo_loop.string(), (dir / "s").string(), "S", "Pop");
    auto mono_slices = chop_loop_to_16_slices(mono_loop.string(), (dir / "m").string(), "M", "Pop");
    ASSERT_TRUE(stereo_slices.ok() && mono_slices.ok());
    for (std::size_t i = 0; i < 16; ++i) {
        const wav_io::PcmAudio s = read(stereo_slices.value()[i].output_path);
        const wav_io::PcmAudio m = read(mono_slices.value()[i].output_path);
        ASSERT_EQ(s.channels, 2u);
        // Has to stop the test on a mismatch, because the loop below indexes both buffers by the
        // mono length.
        ASSERT_EQ(s.samples.size(), 2 * m.samples.size());
        for (std::size_t f = 0; f < m.samples.size(); ++f) {
            ASSERT_EQ(s.samples[2 * f + 1], 0.0f) << "slice " << i << " frame " << f;
            // The left channel may differ by two and a half 16-bit steps, while the silent channel
            // above must be exactly zero.
            ASSERT_NEAR(s.samples[2 * f], m.samples[f], 2.5 / 32768.0) << "slice " << i << " frame " << f;
        }
    }
}

TEST(LoopSlicing, MeasuresThePolishedSlice) {
    test::TempDir dir;
    std::vector<ToneWindow> windows = steady(200, 20, 0.2);
    // 44,000 frames give a step of 2,750, so the hit at 50 × 220 = 11,000 coincides with the
    // fourth grid point.
    hit(windows, 50, 0.8);
    const fs::path loop = write_loop(dir / "loop.wav", window_loop(windows));
    auto result = chop_loop_to_16_slices(loop.string(), (dir / "out").string(), "Beat", "Nonexistent Vibe");
    ASSERT_TRUE(result.ok()) << result.error();
    // An unknown vibe polishes with the fallback preset and reports it.
    const EnhancerParams fallback = get_preset_by_vibe("Modern Trap");
    // Reading the loop back gives the rounded samples the slicer saw; the exact comparisons below
    // need them.
    const wav_io::PcmAudio source = read(loop);
    const std::vector<std::size_t> cuts =
        boundaries_of(std::vector<double>(source.samples.begin(), source.samples.end()));
    for (std::size_t i = 0; i < result.value().size(); ++i) {
        const ProcessedSampleResult& slice = result.value()[i];
        EXPECT_EQ(slice.applied_params, fallback);
        EXPECT_EQ(slice.applied_params.vibe_name, "Modern Trap");
        std::vector<float> faded(source.samples.begin() + static_cast<std::ptrdiff_t>(cuts[i]),
                                 source.samples.begin() + static_cast<std::ptrdiff_t>(cuts[i + 1]));
        // The fades come before both measurements: pre_metrics describes the faded slice, not the
        // raw cut, and polishing starts from the faded samples.
        fade_slice_edges(faded, 1, 44100);
        const std::vector<float> polished = process_audio_buffer_multichannel(faded, 44100, 1, fallback);
        EXPECT_EQ(records::encode(slice.pre_metrics), records::encode(analyze_pcm(faded, 44100, 16, 1)));
        EXPECT_EQ(records::encode(slice.post_metrics), records::encode(analyze_pcm(polished, 44100, 16, 1)));
    }
}

TEST(LoopSlicing, Failures) {
    test::TempDir dir;
    const fs::path out = dir / "out";
    // Exactly a quarter second passes; one frame fewer is too short.
    const fs::path quarter = write_loop(dir / "quarter.wav", std::vector<double>(11025, 0.2));
    auto ok = chop_loop_to_16_slices(quarter.string(), out.string(), "Q", "Pop");
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok.value().size(), 16u);
    const fs::path short_loop = write_loop(dir / "short.wav", std::vector<double>(11024, 0.2));
    auto too_short = chop_loop_to_16_slices(short_loop.string(), out.string(), "S", "Pop");
    ASSERT_FALSE(too_short.ok());
    EXPECT_EQ(too_short.error(), "Audio file is too short to chop into 16 slices (minimum 250ms)");

    const fs::path empty = write_loop(dir / "empty.wav", {});
    auto empty_result = chop_loop_to_16_slices(empty.string(), out.string(), "E", "Pop");
    ASSERT_FALSE(empty_result.ok());
    EXPECT_EQ(empty_result.error(), "Input audio loop is empty");

    auto missing = chop_loop_to_16_slices((dir / "gone.wav").string(), out.string(), "G", "Pop");
    ASSERT_FALSE(missing.ok());
    // The reader's message must come through unchanged, without a prefix.
    EXPECT_EQ(missing.error(), wav_io::read_wav_f32(dir / "gone.wav").error());

    test::write_bytes(dir / "a file", "x");
    // A plain file stands where a parent folder is needed, so creating the output folder fails
    // with ENOTDIR before any slice is written.
    auto bad_folder = chop_loop_to_16_slices(quarter.string(), (dir / "a file" / "sub").string(), "B", "Pop");
    ASSERT_FALSE(bad_folder.ok());
    EXPECT_EQ(bad_folder.error(), std::error_code(ENOTDIR, std::generic_category()).message());
}

TEST(LoopSlicing, FailedWriteLeavesNoHalfSlice) {
    test::TempDir dir;
    const fs::path loop = write_loop(dir / "loop.wav", window_loop(steady(100, 20, 0.4)));
    // An injected failure has to be armed before the call and is used up by it: the next call gets
    // past its writes, and the last one in this test succeeds without any reset.
    inject_staged_file_failure(StagedFileStep::write, ENOSPC);
    auto result = chop_loop_to_16_slices(loop.string(), (dir / "out").string(), "L", "Pop");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Can't write L_Chop_01.wav: " + std::error_code(ENOSPC, std::generic_category()).message());
    EXPECT_EQ(enhancer::testing::entry_count(dir / "out"), 0u);
    // A failure while putting the first slice in place: none of the sixteen staged files stays.
    inject_staged_file_failure(StagedFileStep::rename, EACCES);
    auto renamed = chop_loop_to_16_slices(loop.string(), (dir / "out").string(), "L", "Pop");
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.error(), "Can't write L_Chop_01.wav: " + std::error_code(EACCES, std::generic_category()).message());
    EXPECT_EQ(enhancer::testing::entry_count(dir / "out"), 0u);
    // Without a failure all sixteen are in place and nothing else is.
    ASSERT_TRUE(chop_loop_to_16_slices(loop.string(), (dir / "out").string(), "L", "Pop").ok());
    EXPECT_EQ(enhancer::testing::entry_count(dir / "out"), 16u);
}

TEST(LoopSlicing, UnusualInputs) {
    test::TempDir dir;
    // A last component that is not UTF-8 reports "loop.wav"; the path text gets U+FFFD.
    const fs::path odd = dir / std::string("lo\xFFop.wav");
    write_loop(odd, window_loop(steady(60, 20, 0.4)));
    auto named = chop_loop_to_16_slices(odd.string(), (dir / "out").string(), "Odd", "Dark");
    ASSERT_TRUE(named.ok()) << named.error();
    EXPECT_EQ(named.value()[0].original_filename, "loop.wav");
    EXPECT_EQ(named.value()[0].original_path, (dir / "lo\xEF\xBF\xBDop.wav").string());

    // At 10 Hz the grid step is zero: the empty slices are skipped and the rest is one slice.
    const fs::path slow = write_loop(dir / "slow.wav", std::vector<double>(12, 0.3), 1, 10);
    auto slow_result = chop_loop_to_16_slices(slow.string(), (dir / "slow").string(), "Slow", "Pop");
    ASSERT_TRUE(slow_result.ok()) << slow_result.error();
    ASSERT_EQ(slow_result.value().size(), 1u);
    // The number is the slice's place among the sixteen, not its place in the result, so the
    // single remaining slice is still called 16.
    EXPECT_EQ(slow_result.value()[0].new_filename, "Slow_Chop_16.wav");
    EXPECT_EQ(read(dir / "slow" / "Slow_Chop_16.wav").samples.size(), 12u);
}

}  // namespace
}  // namespace tessaloom::enhancer
