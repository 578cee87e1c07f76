/*
 * Runs the drop walker on real temporary folders to fix which files a drop yields, under which
 * names and in what order. Paths are judged by has_accepted_drop_extension, folders are searched
 * by collect_dropped_audio_files, and drop_log_line turns a result into text. Each file system
 * test builds its own tree, which is removed when the test ends. Results are sorted before
 * comparison where the order depends on the directory listing.
 */
#include "platform/drop_walker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using tessaloom::platform::collect_dropped_audio_files;
using tessaloom::platform::drop_log_line;
using tessaloom::platform::has_accepted_drop_extension;

namespace {

// Owns a fresh folder for one test and deletes it with its contents on destruction, also when a
// failed ASSERT leaves the test early.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tessaloom-drop-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and it
        // creates the folder itself, so parallel runs get different ones.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // The overload with an error code does not throw for file system errors, which matters in
        // a destructor.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    // Creates missing parent folders first, so a nested path such as Kit/a/b/two.wav needs one
    // call. The stream is a temporary and closes before the path is returned.
    fs::path touch(const std::string& relative) const {
        const fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
        return file;
    }

private:
    fs::path path_;
};

std::vector<std::string> sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
}

}  // namespace

// Only the last dot of the final name counts, and a dot at the very start does not begin an
// extension: ".wav" is refused, but "..wav" has the stem "." and passes. Letter case is ignored. A
// dot in a folder name has no effect, and non-ASCII or invalid bytes in the extension refuse the
// path.
TEST(DropWalker, ExtensionRules) {
    struct Case {
        const char* path;
        bool accepted;
    };
    const Case cases[] = {
        {"/a/kick.wav", true},          {"/a/KICK.WAV", true},        {"/a/Snare.AiFf", true},
        {"/a/b.mp3", true},             {"/a/b.aif", true},           {"/a/b.flac", true},
        {"/a/b.ogg", true},             {"/a/b.snd", true},           {"/a/._kick.wav", true},
        {"/a/..wav", true},             {"/a/.wav", false},           {"/a/wav", false},
        {"/a/kick.", false},            {"/a/kick.wav.txt", false},   {"/a/kick.m4a", false},
        {"/a/kick.w\xC3\xA1v", false},  {"/a/kick.\xFFwav", false},   {"/a.wav/kick", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_accepted_drop_extension(c.path), c.accepted) << c.path;
    }
}

// The input order is kept, so the mixed-case file comes first. A missing file is dropped even
// though its name has an accepted extension.
TEST(DropWalker, DroppedFilesKeepTheirSpellingAndOrder) {
    TempFolder temp;
    const auto upper = temp.touch("KICK.WAV").string();
    const auto mixed = temp.touch("Pad.AiFf").string();
    const auto text = temp.touch("notes.txt").string();
    const auto missing = (temp.path() / "gone.wav").string();
    EXPECT_EQ(collect_dropped_audio_files({mixed, text, missing, upper}), (std::vector<std::string>{mixed, upper}));
}

TEST(DropWalker, FolderWalkAcceptsAudioAtAnyDepth) {
    TempFolder temp;
    const fs::path root = temp.path() / "Drums";
    const auto wav = temp.touch("Drums/kick.wav").string();
    temp.touch("Drums/readme.txt");
    const auto flac = temp.touch("Drums/sub/deeper/hat.flac").string();
    const auto hidden = temp.touch("Drums/._snare.wav").string();
    temp.touch("Drums/.wav");
    EXPECT_EQ(sorted(collect_dropped_audio_files({root.string()})), sorted({wav, flac, hidden}));
}

TEST(DropWalker, WalkIsDepthFirstInListingOrder) {
    TempFolder temp;
    temp.touch("Kit/a/one.wav");
    temp.touch("Kit/a/b/two.wav");
    temp.touch("Kit/c/three.wav");
    temp.touch("Kit/four.wav");
    const auto found = collect_dropped_audio_files({(temp.path() / "Kit").string()});
    ASSERT_EQ(found.size(), 4u);
    // Whatever order the file system lists, a folder's files are contiguous with its sub-folders'.
    const auto position = [&](const char* name) {
        return std::find_if(found.begin(), found.end(), [&](const std::string& p) { return p.ends_with(name); }) - found.begin();
    };
    // Both files lie below Kit/a, so a depth-first walk puts them side by side whichever is listed
    // first. A level-by-level walk could place three.wav between them.
    EXPECT_EQ(std::abs(position("one.wav") - position("two.wav")), 1);
}

// A linked folder is skipped, which also keeps links that point back up the tree from causing
// endless walks. The accepted file link is reported under its own path, not its target's, and the
// dangling link is left out despite its name.
TEST(DropWalker, LinksInsideAFolderAreNotFollowedIntoFolders) {
    TempFolder temp;
    const auto outside = temp.touch("Elsewhere/outside.wav");
    const auto inside = temp.touch("Kit/inside.wav").string();
    const fs::path kit = temp.path() / "Kit";
    fs::create_directory_symlink(temp.path() / "Elsewhere", kit / "linked-folder");
    fs::create_symlink(outside, kit / "linked.wav");          // link to a file: judged by its own name
    fs::create_symlink(outside, kit / "linked-no-extension");  // its target's extension does not count
    fs::create_symlink(kit / "nowhere.wav", kit / "dangling.wav");
    EXPECT_EQ(sorted(collect_dropped_audio_files({kit.string()})), sorted({inside, (kit / "linked.wav").string()}));
}

// Unlike a link met during the walk, one the user dropped directly is entered. The result keeps
// the link's path and not that of the real folder.
TEST(DropWalker, DroppedLinkToAFolderIsWalked) {
    TempFolder temp;
    temp.touch("Real/kick.wav");
    const fs::path link = temp.path() / "Shortcut";
    fs::create_directory_symlink(temp.path() / "Real", link);
    EXPECT_EQ(collect_dropped_audio_files({link.string()}), (std::vector<std::string>{(link / "kick.wav").string()}));
}

// Results are not made unique; each dropped item contributes its own entries.
TEST(DropWalker, AFolderAndAFileInsideItGiveThatFileTwice) {
    TempFolder temp;
    const auto file = temp.touch("Kit/kick.wav").string();
    EXPECT_EQ(collect_dropped_audio_files({(temp.path() / "Kit").string(), file}), (std::vector<std::string>{file, file}));
}

TEST(DropWalker, UnreadableSubFolderIsSkipped) {
    // Root can read the folder whatever its mode, so the check would fail for the wrong reason.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    TempFolder temp;
    const auto kept = temp.touch("Kit/kick.wav").string();
    temp.touch("Kit/locked/snare.wav");
    fs::permissions(temp.path() / "Kit/locked", fs::perms::none);
    EXPECT_EQ(collect_dropped_audio_files({(temp.path() / "Kit").string()}), (std::vector<std::string>{kept}));
    // Gives access back so that the folder can be emptied and removed. The check above is an
    // EXPECT so that a failure still reaches this line.
    fs::permissions(temp.path() / "Kit/locked", fs::perms::owner_all);
}

// The single byte FF becomes the three bytes EF BF BD in the result, so the returned text differs
// from the name on disk. The file must still be found under its raw bytes.
TEST(DropWalker, InvalidUtf8InPathsBecomesReplacementCharacter) {
    TempFolder temp;
    temp.touch("bad\xFFname.wav");
    EXPECT_EQ(collect_dropped_audio_files({(temp.path() / "bad\xFFname.wav").string()}),
              (std::vector<std::string>{(temp.path() / "bad\xEF\xBF\xBDname.wav").string()}));
}

// Paths are quoted and separated by a comma and a space, with quotes, backslashes and line breaks
// escaped. A name containing a line break therefore cannot split the log entry in two.
TEST(DropLogLine, Format) {
    struct Case {
        std::vector<std::string> paths;
        std::string line;
    };
    const Case cases[] = {
        {{}, "[drag-drop] Native dropped audio files (count=0): []"},
        {{"/a/KICK.WAV", "/b c/snare.wav"},
         "[drag-drop] Native dropped audio files (count=2): [\"/a/KICK.WAV\", \"/b c/snare.wav\"]"},
        {{"/a/say \"hi\".wav", "/a/back\\slash.wav"},
         "[drag-drop] Native dropped audio files (count=2): [\"/a/say \\\"hi\\\".wav\", \"/a/back\\\\slash.wav\"]"},
        {{"/a/line\nbreak.wav"}, "[drag-drop] Native dropped audio files (count=1): [\"/a/line\\nbreak.wav\"]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drop_log_line(c.paths), c.line);
    }
}
