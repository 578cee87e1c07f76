#include "base/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaloom::path_text {
namespace {

// Containment compares whole components as written: a shared text prefix is not containment, a
// trailing separator on either side changes nothing, and nothing is resolved.
TEST(PathText, IsInsideComparesWholeComponents) {
    struct Case {
        std::string outer;
        std::string inner;
        bool inside;
    };
    const Case cases[] = {
        {"/music/kits", "/music/kits", true},
        {"/music/kits", "/music/kits/Kit A/a.wav", true},
        {"/music/kits/", "/music/kits/Kit A", true},
        {"/music/kits", "/music/kits/", true},
        {"/music/kits", "/music/kitsune", false},
        {"/music/kits", "/music", false},
        {"/music/kits", "/music/", false},
        {"/music/kits", "/other/kits", false},
        {"/music/kits", "/music/kits/../elsewhere", true},  // as written: ".." is not folded
        {"/", "/music", true},
        {"/", "/", true},
        {"music", "music/kits", true},
        {"music", "/music/kits", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_inside(c.outer, c.inner), c.inside) << c.outer << " holding " << c.inner;
    }
}

// What the callers that refuse a folder inside itself use: inside and not the same folder.
TEST(PathText, StrictlyInsideLeavesOutTheFolderItself) {
    const auto strictly_inside = [](const char* outer, const char* inner) {
        return is_inside(outer, inner) && !is_inside(inner, outer);
    };
    EXPECT_TRUE(strictly_inside("/music/kits", "/music/kits/Kit A"));
    EXPECT_FALSE(strictly_inside("/music/kits", "/music/kits"));
    EXPECT_FALSE(strictly_inside("/music/kits", "/music/kits/"));
    EXPECT_FALSE(strictly_inside("/music/kits/Kit A", "/music/kits"));
}

}  // namespace
}  // namespace tessaloom::path_text
