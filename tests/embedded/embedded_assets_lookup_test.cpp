/*
 * Checks how a request path is resolved to one embedded file and how that file's Brotli bytes
 * become the answer body. The tests pack a small table at run time, hand it to the lookup as a
 * span, and compare body and content type. They pin the fallback to index.html, the refusal of a
 * wrong recorded size, and percent decoding. The last test runs the same lookup on the table
 * compiled into the program, and stops early if that table is empty.
 */
#include "embedded/embedded_assets_lookup.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tessaloom::embedded {
namespace {

// A small table built the way the build tool builds the real one.
class SyntheticTable {
public:
    // Compresses the content into a buffer owned by storage_, then adds a row that points into it.
    // The row keeps the raw path and content_type pointers, so callers must pass strings that
    // outlive the table, such as literals.
    void add(const char* path, const std::string& content, const char* content_type) {
        std::vector<unsigned char>& compressed = storage_.emplace_back(BrotliEncoderMaxCompressedSize(content.size()) + 16);
        // The encoder reads size as the room available and overwrites it with the number of bytes
        // written.
        std::size_t size = compressed.size();
        EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                          content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                                          &size, compressed.data()));
        // Shrinking a vector does not reallocate it, and the row takes its pointer only after
        // this.
        compressed.resize(size);
        files_.push_back({path, compressed.data(), compressed.size(), content.size(), content_type});
    }
    // The span views files_ directly, so a later add() may reallocate the rows and leave it
    // dangling.
    std::span<const EmbeddedFile> files() const { return files_; }

private:
    // A deque does not move its elements when it grows at the end, and moving the table keeps the
    // heap buffers. A copied table would still point into the buffers of its source.
    std::deque<std::vector<unsigned char>> storage_;
    std::vector<EmbeddedFile> files_;
};

const std::string kSkeleton = "<!doctype html><title>Tessaloom</title><div id=\"root\"></div>";

// Holds one entry for each kind of match: an exact path, a page found without .html, a folder with
// its own index.html, a name with a space, and an empty file.
SyntheticTable page_table() {
    SyntheticTable table;
    table.add("index.html", kSkeleton, "text/html");
    table.add("assets/index-abc.js", "console.log(1)", "text/javascript");
    table.add("about.html", "about page", "text/html");
    table.add("docs/index.html", "docs page", "text/html");
    table.add("sample list.txt", "spaced name", "text/plain");
    table.add("favicon.ico", "", "image/vnd.microsoft.icon");
    return table;
}

struct ChainCase {
    const char* request;
    const char* body;
    const char* content_type;
};

class LookupChain : public testing::TestWithParam<ChainCase> {};

TEST_P(LookupChain, SettlesOnTheExpectedFile) {
    const SyntheticTable table = page_table();
    const ChainCase& c = GetParam();
    const auto asset = lookup_embedded_asset(table.files(), c.request);
    // The assert ends the test here, because the next lines dereference the optional.
    ASSERT_TRUE(asset.has_value()) << c.request;
    EXPECT_EQ(asset->body, c.body) << c.request;
    EXPECT_EQ(asset->content_type, c.content_type) << c.request;
}

// "/about" settles on about.html and "/docs" on docs/index.html, while "/library" matches no entry
// and gets the skeleton. "/%zz" is not a valid escape, so it also ends at the skeleton.
INSTANTIATE_TEST_SUITE_P(
    EmbeddedAssets, LookupChain,
    testing::Values(ChainCase{"/", kSkeleton.c_str(), "text/html"},
                    ChainCase{"", kSkeleton.c_str(), "text/html"},
                    ChainCase{"/index.html", kSkeleton.c_str(), "text/html"},
                    ChainCase{"/library", kSkeleton.c_str(), "text/html"},
                    ChainCase{"/library/", kSkeleton.c_str(), "text/html"},
                    ChainCase{"/assets/index-abc.js", "console.log(1)", "text/javascript"},
                    ChainCase{"/assets/index-abc.js/", "console.log(1)", "text/javascript"},
                    ChainCase{"/about", "about page", "text/html"},
                    ChainCase{"/docs", "docs page", "text/html"},
                    ChainCase{"/docs/", "docs page", "text/html"},
                    ChainCase{"/sample%20list.txt", "spaced name", "text/plain"},
                    ChainCase{"/assets%2Findex-abc.js", "console.log(1)", "text/javascript"},
                    ChainCase{"/%zz", kSkeleton.c_str(), "text/html"},
                    ChainCase{"/favicon.ico", "", "image/vnd.microsoft.icon"}));

// The fallback needs index.html in the table. Without it an unknown path yields nothing, yet an
// exact path is still answered.
TEST(EmbeddedAssets, AnswersNothingWithoutAPageSkeleton) {
    SyntheticTable table;
    table.add("assets/app.js", "x", "text/javascript");
    EXPECT_FALSE(lookup_embedded_asset(table.files(), "/library").has_value());
    EXPECT_FALSE(lookup_embedded_asset(table.files(), "/").has_value());
    EXPECT_TRUE(lookup_embedded_asset(table.files(), "/assets/app.js").has_value());
    EXPECT_FALSE(lookup_embedded_asset({}, "/").has_value());
}

TEST(EmbeddedAssets, RefusesAnEntryThatDoesNotDecompressToItsRecordedSize) {
    SyntheticTable table;
    table.add("index.html", kSkeleton, "text/html");
    // Copies the rows so a size can be altered. They still point at the compressed bytes in table,
    // which must stay alive.
    std::vector<EmbeddedFile> files(table.files().begin(), table.files().end());
    files[0].original_size += 1;
    EXPECT_FALSE(lookup_embedded_asset(files, "/").has_value());
    // The skeleton has 60 bytes, so the recorded size was 61 above and is 59 here. Both directions
    // must be refused.
    files[0].original_size -= 2;
    EXPECT_FALSE(lookup_embedded_asset(files, "/").has_value());
}

TEST(EmbeddedAssets, PercentDecodesOnlyCompleteEscapes) {
    EXPECT_EQ(percent_decode("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%4"), "%4");
    // The broken escape is copied through and scanning goes on, so %41 after it still becomes A.
    EXPECT_EQ(percent_decode("%g1%41"), "%g1A");
    EXPECT_EQ(percent_decode("a+b"), "a+b");
}

// The table compiled from frontend/dist. The test command builds the page before the engine, so
// the real table is there; a build without the page has an empty table that answers nothing.
TEST(EmbeddedAssets, CompiledPageAnswersTheSkeletonAndAnEmptyIcon) {
    if (compiled_embedded_files().empty()) {
        EXPECT_FALSE(lookup_embedded_asset("/").has_value());
        GTEST_SKIP() << "frontend/dist was not built before this build; the page table is empty";
    }
    // "/library" is a page route rather than a file, so both paths must give the skeleton.
    for (const char* path : {"/", "/library"}) {
        const auto page = lookup_embedded_asset(path);
        ASSERT_TRUE(page.has_value()) << path;
        EXPECT_EQ(page->content_type, "text/html") << path;
        EXPECT_NE(page->body.find("<title>Tessaloom</title>"), std::string::npos) << path;
        EXPECT_NE(page->body.find("<div id=\"root\"></div>"), std::string::npos) << path;
        EXPECT_NE(page->body.find("/favicon.png"), std::string::npos) << path;
    }
    const auto icon = lookup_embedded_asset("/favicon.ico");
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->body, "");
    EXPECT_EQ(icon->content_type, "image/vnd.microsoft.icon");

    // Every file the skeleton names is in the table with its own type, and every entry unpacks.
    const auto skeleton = lookup_embedded_asset("/")->body;
    const auto script_at = skeleton.find("/assets/index-");
    ASSERT_NE(script_at, std::string::npos);
    const auto script_end = skeleton.find(".js", script_at);
    ASSERT_NE(script_end, std::string::npos);
    // Adding 3 keeps ".js" in the cut. For "/assets/index-abc.js" the extension starts at 17, so
    // 20 characters are taken.
    const auto script = lookup_embedded_asset(skeleton.substr(script_at, script_end + 3 - script_at));
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->content_type, "text/javascript");
    for (const EmbeddedFile& file : compiled_embedded_files()) {
        // Table paths have no leading slash, while requests do.
        const auto asset = lookup_embedded_asset(std::string("/") + file.path);
        ASSERT_TRUE(asset.has_value()) << file.path;
        EXPECT_EQ(asset->body.size(), file.original_size) << file.path;
    }
}

}  // namespace
}  // namespace tessaloom::embedded
