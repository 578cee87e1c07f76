#include "kit_generation/kit_writer.h"

namespace tessaloom::kit_generation {

const KitWriters& package_builders() {
    static const KitWriters writers{
        [](const KitWriteOrder&, std::vector<SampleInfo>&) -> Result<WrittenKit> {
            return fail("kit folder writer not built yet");
        },
        [](const KitWriteOrder&, const std::vector<SampleInfo>&) -> Result<std::filesystem::path> {
            return fail("kit folder writer not built yet");
        }};
    return writers;
}

}  // namespace tessaloom::kit_generation
