// The capabilities manifest names the project files its adapters mirror; an assistant that follows
// a name must find the file in the source tree.
#include "agent/capabilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;

TEST(CapabilitiesManifest, EveryAdapterSourceIsAFileOfTheTree) {
    const fs::path root(TESSALOOM_SOURCE_DIR);
    const Json document = agent::capabilities_document();
    ASSERT_TRUE(document.contains("adapter_sources"));
    ASSERT_EQ(document["adapter_sources"].size(), 9u);
    for (const Json& adapter : document["adapter_sources"]) {
        const std::string source = adapter["source"].get<std::string>();
        const fs::path path(source);
        EXPECT_TRUE(path.is_relative()) << source;
        std::error_code error;
        EXPECT_TRUE(fs::is_regular_file(root / path, error)) << source << " is not a file under " << root;
    }
}

}  // namespace
}  // namespace tessaloom
