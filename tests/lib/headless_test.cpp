#include <gtest/gtest.h>

#include <cstdio>

#include "base/json.h"
#include "lib.h"

namespace tessaloom {
namespace {

HeadlessOutcome run_with_input(HeadlessMode mode, const std::string& input) {
    std::FILE* file = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), file);
    std::rewind(file);
    auto outcome = run_headless(mode, file);
    std::fclose(file);
    return outcome;
}

std::string message_of(const HeadlessOutcome& outcome) { return Json::parse(outcome.line)["message"]; }

TEST(Headless, SwitchesAreExactTexts) {
    EXPECT_EQ(headless_mode_for("--kit-format-export"), HeadlessMode::export_kit);
    EXPECT_EQ(headless_mode_for("--kit-format-import"), HeadlessMode::import_folder);
    for (const char* other : {"--Kit-Format-Export", "--kit-format-export=1", "-kit-format-export", "", "x"}) {
        EXPECT_FALSE(headless_mode_for(other)) << other;
    }
    EXPECT_FALSE(headless_mode_for(nullptr));
}

TEST(Headless, FailureLinesCarryTheReadersDescription) {
    struct Case {
        std::string input;
        std::string message_part;
    };
    const Case cases[] = {
        {"", "EOF while parsing"},
        {"{}", "missing field `format_id`"},
        {R"({"sample_paths":[]})", "missing field `format_id`"},
        {R"({"format_id":"x","sample_paths":[]})", "missing field `kit_name`"},
        {R"({"format_id":"x","kit_name":"k"}{"format_id":"y"})", "trailing characters"},
        {R"({"format_id":1,"kit_name":"k","sample_paths":[]})", "format_id"},
    };
    for (const auto& c : cases) {
        auto outcome = run_with_input(HeadlessMode::export_kit, c.input);
        EXPECT_EQ(outcome.exit_status, 1) << c.input;
        auto line = Json::parse(outcome.line);
        ASSERT_EQ(line.size(), 2u);
        EXPECT_EQ(line.begin().key(), "status");
        EXPECT_EQ(line["status"], "error");
        EXPECT_NE(message_of(outcome).find(c.message_part), std::string::npos) << message_of(outcome);
        EXPECT_EQ(outcome.line.find('\n'), std::string::npos);
    }
}

TEST(Headless, InputIsCutAtTwoMebibytes) {
    constexpr std::size_t limit = 2'097'152;
    std::string request = R"({"source_dir":"/nowhere/at/all"})";

    std::string exactly = request + std::string(limit - request.size(), ' ');
    auto whole = run_with_input(HeadlessMode::import_folder, exactly);
    EXPECT_EQ(message_of(whole).find("EOF"), std::string::npos) << "a request of exactly the limit is read whole";

    auto blanks_past = run_with_input(HeadlessMode::import_folder, exactly + "   ");
    EXPECT_EQ(message_of(blanks_past).find("trailing"), std::string::npos) << "blanks past the limit are never read";

    std::string cut = R"({"source_dir":")" + std::string(limit, 'a') + R"("})";
    auto unfinished = run_with_input(HeadlessMode::import_folder, cut);
    EXPECT_NE(message_of(unfinished).find("EOF"), std::string::npos) << message_of(unfinished);

    // A three-byte character whose first byte is the last one read.
    std::string prefix = R"({"source_dir":")";
    std::string split_character = prefix + std::string(limit - 1 - prefix.size(), 'a') + "\xE2\x82\xAC" + R"("})";
    auto invalid = run_with_input(HeadlessMode::import_folder, split_character);
    EXPECT_NE(message_of(invalid).find("UTF-8"), std::string::npos) << message_of(invalid);
}

}  // namespace
}  // namespace tessaloom
