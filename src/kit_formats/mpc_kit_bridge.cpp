/*
 * Passes a kit on to the MPC package builder and returns the created folder with one export name
 * per sample, in slot order. A replacement writer, when set, answers instead and its result is
 * returned unchanged.
 */
#include "kit_formats/mpc_kit_bridge.h"

#include <utility>

#include "mpc_exporter/export_naming.h"
#include "mpc_exporter/kit_package.h"

namespace tessaloom::kit_formats {

namespace {

// Created on first use, so initialisation order across source files does not matter; an empty
// function selects the real builder.
MpcKitWriter& writer_override() {
    static MpcKitWriter writer;
    return writer;
}

}  // namespace

Result<MpcKitFolder> write_mpc_kit_into(const std::filesystem::path& output_folder, const std::string& kit_name,
                                        const std::vector<SampleInfo>& samples) {
    if (writer_override()) return writer_override()(output_folder, kit_name, samples);
    auto folder = mpc::build_kit_package(kit_name, samples, output_folder.string(), false, "3.10");
    if (!folder.ok()) return fail(folder.error());
    MpcKitFolder written{folder.value(), {}};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        written.sample_file_names.push_back(mpc::sample_export_name(samples[i].filepath, i));
    }
    return written;
}

void set_mpc_kit_writer_for_tests(MpcKitWriter writer) { writer_override() = std::move(writer); }

}  // namespace tessaloom::kit_formats
