/*
 * Drives the drop queue by hand and compares the complete sequence of events and log lines it
 * sends out. A drop has two steps: drop_started announces the raw paths and returns a ticket, and
 * drop_walked later delivers the audio files found for that ticket. Until the oldest drop has its
 * result, whatever comes after it is held back.
 */
#include "platform/drop_events.h"

#include <gtest/gtest.h>

using tessaloom::Json;
using tessaloom::platform::DropEventQueue;

namespace {

// Puts both callbacks into one list so that the order between events and log lines can be checked
// too. The callbacks capture this, so a Recorder must stay where it was built. The list is
// declared before the queue, so it exists first and is destroyed last.
struct Recorder {
    std::vector<std::string> seen;  // "name payload" and "line: ..." in the order they happened
    DropEventQueue queue{[this](const std::string& name, const Json& payload) { seen.push_back(name + " " + payload.dump()); },
                         [this](const std::string& line) { seen.push_back("line: " + line); }};
};

}  // namespace

// The first announcement carries all dropped paths, the second only the audio files. No drag_left
// call is made: finishing the drop is what turns the hover state off.
TEST(DropEvents, EachEventOnceInOrder) {
    Recorder r;
    r.queue.drag_entered({"/a/kick.wav"});
    const auto ticket = r.queue.drop_started({"/a/kick.wav", "/a/notes.txt"});
    r.queue.drop_walked(ticket, {"/a/kick.wav"});
    EXPECT_EQ(r.seen, (std::vector<std::string>{
                          "tessaloom://drag-enter {\"paths\":[\"/a/kick.wav\"]}",
                          "native-file-hover true",
                          "tessaloom://drag-drop {\"paths\":[\"/a/kick.wav\",\"/a/notes.txt\"]}",
                          "line: [drag-drop] Native dropped audio files (count=1): [\"/a/kick.wav\"]",
                          "native-file-drop [\"/a/kick.wav\"]",
                          "native-file-hover false",
                      }));
}

TEST(DropEvents, EnterAndLeaveWithoutDrop) {
    Recorder r;
    r.queue.drag_entered({});
    r.queue.drag_left();
    EXPECT_EQ(r.seen, (std::vector<std::string>{"tessaloom://drag-enter {\"paths\":[]}", "native-file-hover true",
                                                "tessaloom://drag-leave null", "native-file-hover false"}));
}

// A drop without audio must still finish, or the hover state would stay on. Entry 0 is the raw
// drag-drop event, so the checks start at 1.
TEST(DropEvents, EmptyDropStillAnnouncesAnEmptyList) {
    Recorder r;
    r.queue.drop_walked(r.queue.drop_started({"/a/notes.txt"}), {});
    ASSERT_EQ(r.seen.size(), 4u);
    EXPECT_EQ(r.seen[1], "line: [drag-drop] Native dropped audio files (count=0): []");
    EXPECT_EQ(r.seen[2], "native-file-drop []");
    EXPECT_EQ(r.seen[3], "native-file-hover false");
}

TEST(DropEvents, LaterEventsWaitForASlowWalk) {
    Recorder r;
    const auto first = r.queue.drop_started({"/big"});
    r.queue.drag_entered({"/small"});
    const auto second = r.queue.drop_started({"/small"});
    r.queue.drop_walked(second, {"/small/a.wav"});  // the small walk finishes first
    // Neither the second result nor the drag_entered before it may be visible yet, because the
    // first drop is still open.
    EXPECT_EQ(r.seen, (std::vector<std::string>{"tessaloom://drag-drop {\"paths\":[\"/big\"]}"}));
    // This one call releases everything held: the first drop's result, then the waiting enter
    // event, then the second drop with the result that arrived early. Sending them sooner would
    // let the first drop's closing hover false cancel the second drag's hover true.
    r.queue.drop_walked(first, {"/big/b.wav"});
    EXPECT_EQ(r.seen, (std::vector<std::string>{
                          "tessaloom://drag-drop {\"paths\":[\"/big\"]}",
                          "line: [drag-drop] Native dropped audio files (count=1): [\"/big/b.wav\"]",
                          "native-file-drop [\"/big/b.wav\"]",
                          "native-file-hover false",
                          "tessaloom://drag-enter {\"paths\":[\"/small\"]}",
                          "native-file-hover true",
                          "tessaloom://drag-drop {\"paths\":[\"/small\"]}",
                          "line: [drag-drop] Native dropped audio files (count=1): [\"/small/a.wav\"]",
                          "native-file-drop [\"/small/a.wav\"]",
                          "native-file-hover false",
                      }));
}
