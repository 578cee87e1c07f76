#include "kit_formats/mpc_kit_bridge.h"

#include <utility>

namespace tessaloom::kit_formats {

namespace {

MpcKitWriter& writer_override() {
    static MpcKitWriter writer;
    return writer;
}

}  // namespace

Result<MpcKitFolder> write_mpc_kit_into(const std::filesystem::path& output_folder, const std::string& kit_name,
                                        const std::vector<SampleInfo>& samples) {
    if (writer_override()) return writer_override()(output_folder, kit_name, samples);
    // The MPC kit writer (build_kit_package with quadrants off and "3.10", then
    // sample_export_name of each sample's filepath and index) is connected here.
    return fail("The MPC kit writer is not available in this build yet.");
}

void set_mpc_kit_writer_for_tests(MpcKitWriter writer) { writer_override() = std::move(writer); }

}  // namespace tessaloom::kit_formats
