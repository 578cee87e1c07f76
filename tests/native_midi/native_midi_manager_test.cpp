#include "native_midi/native_midi_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/midi_input.h"

namespace tessaloom {
namespace {

using platform::MidiServiceChoice;

// Points JACK at a server that does not run, for the lifetime of the object.
class NoJackServer {
public:
    NoJackServer() {
        if (const char* value = std::getenv("JACK_DEFAULT_SERVER")) previous_ = value;
        ::setenv("JACK_DEFAULT_SERVER", ("tessaloom-absent-" + std::to_string(::getpid())).c_str(), 1);
    }
    ~NoJackServer() {
        if (previous_) ::setenv("JACK_DEFAULT_SERVER", previous_->c_str(), 1);
        else ::unsetenv("JACK_DEFAULT_SERVER");
    }

private:
    std::optional<std::string> previous_;
};

// Everything written to standard error (the descriptor, as C libraries write) while `work` runs.
template <class Work>
std::string standard_error_of(Work work) {
    std::fflush(stderr);
    char path[] = "/tmp/tessaloom-stderr-XXXXXX";
    int capture = ::mkstemp(path);
    int saved = ::dup(2);
    ::dup2(capture, 2);
    work();
    std::fflush(stderr);
    std::cerr.flush();
    ::dup2(saved, 2);
    ::close(saved);
    ::close(capture);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(path);
    return text.str();
}

void note(NativeMidiManager& manager, unsigned char number, const std::string& device = "Pads") {
    const unsigned char bytes[3] = {0x90, number, 100};
    manager.receive_message(bytes, 3, device);
}

TEST(NativeMidiManager, WithoutAMidiServiceItWorksQuietlyWithNoPorts) {
    NoJackServer no_server;
    std::string errors = standard_error_of([] {
        NativeMidiManager manager(MidiServiceChoice::jack_only);
        EXPECT_TRUE(manager.list_devices().empty());
        EXPECT_EQ(manager.get_active_filter(), "all");
        auto result = manager.restart_listening("Keys");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "Failed to create MIDI input: no JACK server");
        EXPECT_EQ(manager.get_active_filter(), "Keys") << "the filter is stored even when no port can be connected";
        EXPECT_TRUE(manager.poll_events(0).empty());
    });
    EXPECT_EQ(errors, "");
}

TEST(NativeMidiManager, WithNeitherServiceTheMessageNamesBoth) {
    if (platform::alsa_sequencer_available()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    NoJackServer no_server;
    std::string errors = standard_error_of([] {
        NativeMidiManager manager;
        EXPECT_TRUE(manager.list_devices().empty());
        auto result = manager.restart_listening("all");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "Failed to create MIDI input: no ALSA sequencer and no JACK server");
    });
    EXPECT_EQ(errors, "");
}

TEST(NativeMidiManager, TheRingKeepsTheNewestHundredInArrivalOrder) {
    NoJackServer no_server;
    NativeMidiManager manager(MidiServiceChoice::jack_only);
    for (unsigned char i = 1; i <= 101; ++i) note(manager, i);
    const unsigned char ignored[3] = {0xE0, 0, 64};
    manager.receive_message(ignored, 3, "Pads");

    auto events = manager.poll_events(0);
    ASSERT_EQ(events.size(), 100u);
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].note, i + 2);
    EXPECT_EQ(events.front().device_name, "Pads");

    const auto newest = events.back().timestamp_ms;
    EXPECT_TRUE(manager.poll_events(newest).empty()) << "strictly later than since";
    for (const auto& event : manager.poll_events(newest - 1)) EXPECT_EQ(event.timestamp_ms, newest);
}

TEST(NativeMidiManager, StreamsGetEventsAfterTheyOpenAndTheRingStillFillsWithoutThem) {
    NoJackServer no_server;
    NativeMidiManager manager(MidiServiceChoice::jack_only);
    note(manager, 1);
    auto stream = manager.subscribe_events();
    note(manager, 2);
    auto first = stream->receive_for(std::chrono::milliseconds(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->note, 2);
    EXPECT_EQ(manager.poll_events(0).size(), 2u);

    std::vector<std::unique_ptr<NativeMidiManager::EventReceiver>> more;
    while (auto receiver = manager.subscribe_events()) more.push_back(std::move(receiver));
    EXPECT_EQ(more.size() + 1, NativeMidiManager::max_event_streams);
}

}  // namespace
}  // namespace tessaloom
