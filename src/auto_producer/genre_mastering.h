#pragma once
// Genre mastering: every sample of a quick-build kit gets one pass of the enhancer's polishing
// chain with settings chosen for its instrument class; kicks are shaped by the chosen kick style
// of the genre catalog. The source file is only read; the result is a new WAV file.
//
// Pure functions apart from the file reading and writing of polish_sample_file; safe on any
// thread.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sample_enhancer/enhancer_params.h"

namespace tessaloom::auto_producer {

enum class MasteringClass { kick, bass_808, snare, clap, hihat, cymbal, perc, general };

// The class of a category text, lower-cased and tested for words in the order Kick, 808 ("808",
// "bass", "sub"), Snare, Clap, HiHat, Cymbal, Perc; anything else (also "") is General.
MasteringClass mastering_class(std::string_view category);

// The settings for a sample of `category` in the genre and kick style given by id, as sent (no
// fallback to a first entry: ids that match nothing leave the kick fields at their defaults).
// `vibe_name` is "{genre_id}_{class}".
enhancer::EnhancerParams get_mastering_dsp_params(std::string_view genre_id, std::string_view kick_style_id,
                                                  std::string_view category);

// The item notes: "Notched @ {mud_freq}Hz (-{mud_cut_db:.1}dB), Att +{attack:.1}dB, Drive
// {drive:.1}dB, Ceiling {ceiling:.1}dBFS", the frequency in its shortest form (320, 222.5).
std::string mastering_notes(const enhancer::EnhancerParams& params);

// Reads `source`, runs the chain, writes `target` (16-bit for sources of 16 bits or fewer, else
// 24-bit; same rate and channels). The target is staged and renamed into place, so a failed
// write leaves nothing under its name. Failures: the reader's "Can't read {}: {}", "Sample is
// empty", or the writer's text.
Result<Done> polish_sample_file(const std::filesystem::path& source, const std::filesystem::path& target,
                                const enhancer::EnhancerParams& params);

}  // namespace tessaloom::auto_producer
