#pragma once
// The kit package builders: the one writer of MPC kit folders. A list of samples becomes
//
//   <output>/<Name>/                      Name = safe_export_name(kit name)
//     <Name>_[TrackData]/001_….wav …      the samples (3.x layout)
//     <Name>.xtd                          the track file (3.x layout)
//     001_….wav …, <Name>.xpm             samples and legacy drum program (2.x layout instead)
//     com.tessaloom.kits.<slug>.jpg       the cover (procedural unless one is already there)
//     Expansion.xml
//
// A kit folder is built whole in a staging folder beside it and then put in place in one step
// (StagedFolder): a new kit appears complete or not at all, and a rebuild exchanges the old
// folder for the new one, so a failure or a kill part-way leaves the old kit as it was. What
// survives a rebuild is carried over: files the builder does not know (notes, other folders,
// other images) and an existing cover; stale samples, programs of the other layout,
// "Artwork.jpg" and "[Previews]" are not. Safety rules of the rebuild:
// - only a folder that is new (absent or empty) or already looks like a kit is rebuilt;
//   anything else is refused and left untouched;
// - an existing cover at the kit's cover path (a user's or a generated one) is kept;
// - every sample is read from where it is (the old kit folder included), which nothing of the
//   rebuild changes before the exchange;
// - two rebuilds of one kit folder run one after the other (KitFolderLock).
//
// Threads: may be called from any thread; blocks while another rebuild holds the same folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "result.h"
#include "sample_info.h"

namespace tessaloom::mpc {

struct KitPackageResult {
    std::filesystem::path kit_folder;
    std::size_t truncated_count = 0;
};

// Writes the kit for `samples` (16 pads, or 64 zones pad-major with `quadrant`; later records
// are ignored). `output_dir` "", "/" or "." means the default output folder; when the kit folder
// cannot be created in the given folder, the default output folder is used. A `target_os`
// starting with "2" selects the 2.x layout. With `max_duration` above 0.05 s, longer one-shots
// are cut (and with `trim_onset`, quiet starts trimmed) with short fades.
//
// Updates the records: a cut sample's `filepath` becomes the cut copy and its `duration` the new
// length; a record without a positive duration takes the measured one; a record naming one of
// the kit's own sample files (a copy an earlier build made) names that sample's new file, since
// samples are numbered by position and a moved one is renamed; in the 2.x layout a `filepath`
// inside the sample folder moves with the file to the kit folder. A record whose
// `filepath` has no usable file name exports nothing and leaves its pad empty (the following
// records keep their own numbers).
//
// Fails with a message carrying the file system's text; the kit folder is then unchanged.
Result<KitPackageResult> build_kit_package_curated(std::string_view kit_name, std::vector<SampleInfo>& samples,
                                                   std::string_view output_dir, bool quadrant,
                                                   std::string_view target_os, std::optional<float> max_duration,
                                                   bool trim_onset);

// The plain entry: works on a copy of the records (with `quadrant` and 16 to 63 records, the
// first 16 widened to 64 zones, four per pad), never cuts a sample, and returns the kit folder;
// `written`, when given, receives that copy as updated by the build.
// Samples that are already 16- or 24-bit integer WAV at 44.1 or 48 kHz are copied byte for
// byte. A caller that wants a complete kit in a folder of its choice passes that folder as
// `output_dir`; the kit goes into `output_dir`/safe_export_name(kit_name).
Result<std::filesystem::path> build_kit_package(std::string_view kit_name, const std::vector<SampleInfo>& samples,
                                                std::string_view output_dir, bool quadrant, std::string_view target_os,
                                                std::vector<SampleInfo>* written = nullptr);

// True for a target text that selects the 2.x layout (non-empty, starting with "2").
bool is_legacy_target(std::string_view target_os);

}  // namespace tessaloom::mpc
