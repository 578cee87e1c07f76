/*
 * Checks text repair and file dialogs without opening a window: invalid UTF-8 gets replacement
 * characters, a file extension becomes a glob for any letter case, and the default dialog service
 * answers as if the user had cancelled.
 */
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/unicode_text.h"
#include "platform/dialogs.h"

using namespace tessaloom::platform;

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    // Some literals are split because a hex escape takes in every hex digit after it: "\xFFb"
    // would be one escape.
    const Case cases[] = {
        {"plain/ascii.wav", "plain/ascii.wav"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\xA5\x81 drum", "\xF0\x9F\xA5\x81 drum"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xE2\x82", r},                    // truncated sequence: one replacement
        {"\xE2\x82" "x", r + "x"},
        {"\xED\xA0\x80", r + r + r},        // surrogate: every byte replaced
        {"\xC0\xAF", r + r},                // overlong
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tessaloom::unicode::to_valid_utf8(c.bytes), c.text);
    }
}

TEST(DialogFilters, GlobsMatchEveryLetterCase) {
    const std::string glob = case_insensitive_extension_glob("wav");
    // Each letter becomes a bracket with both its cases. fnmatch compares the whole name, so
    // "kick.wave" fails on its last letter.
    EXPECT_EQ(glob, "*.[wW][aA][vV]");
    for (const char* name : {"kick.wav", "KICK.WAV", "Kick.WaV"}) {
        EXPECT_EQ(fnmatch(glob.c_str(), name, 0), 0) << name;
    }
    for (const char* name : {"kick.wave", "kick.mp3", "kickwav"}) {
        EXPECT_NE(fnmatch(glob.c_str(), name, 0), 0) << name;
    }
    EXPECT_EQ(fnmatch(case_insensitive_extension_glob("MP3").c_str(), "beat.mp3", 0), 0);
}

TEST(DialogService, DefaultAnswersCancelled) {
    set_dialog_service(nullptr);
    ::testing::internal::CaptureStderr();
    const auto service = dialog_service();
    EXPECT_FALSE(service->choose_folder());
    EXPECT_FALSE(service->choose_file("Choose cover artwork", {{"Images", {"png"}}}));
    EXPECT_FALSE(service->choose_files({{"Audio Files", {"wav"}}}));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // Three questions, three lines: each unanswered dialog leaves one line on standard error.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3) << errors;
}
