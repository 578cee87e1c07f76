/*
 * Binds the two writer slots to the MPC package builders, passing the order's fields on as
 * arguments.
 */
#include "kit_generation/kit_writer.h"

#include "mpc_exporter/kit_package.h"

namespace tessaloom::kit_generation {

const KitWriters& package_builders() {
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // later callers.
    static const KitWriters writers{
        [](const KitWriteOrder& order, std::vector<SampleInfo>& samples) -> Result<WrittenKit> {
            auto built = mpc::build_kit_package_curated(order.kit_name, samples, order.output_dir,
                                                        order.quadrant_layers, order.target_os, order.max_duration,
                                                        order.truncate);
            if (!built.ok()) return fail(built.error());
            return WrittenKit{built.value().kit_folder, built.value().truncated_count};
        },
        [](const KitWriteOrder& order, const std::vector<SampleInfo>& samples) -> Result<std::filesystem::path> {
            // Limit and truncate flag are not passed here, so an order that sets them has no
            // effect on this path.
            return mpc::build_kit_package(order.kit_name, samples, order.output_dir, order.quadrant_layers,
                                          order.target_os);
        }};
    return writers;
}

}  // namespace tessaloom::kit_generation
