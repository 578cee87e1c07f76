// The MIDI routes over real HTTP against a private JACK dummy server with two virtual
// controller ports: what the page sees of devices, selects, polls and the live event stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "native_midi/native_midi_manager.h"
#include "platform/midi_input.h"
#include "records/json_text.h"
#include "server/app_state.h"
#include "server/midi_routes.h"
#include "support/event_stream_client.h"
#include "support/jack_dummy_server.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

using std::chrono::milliseconds;
using testing::count_of;
using testing::EventStreamClient;
using testing::JackDummyServer;
using testing::VirtualMidiOutput;

// The expected device_name values are "client:port", built from the two arguments start() gives
// each VirtualMidiOutput, so a change in one place needs the other.
constexpr const char* pads_port = "Test Pads:MiniLab mkII";
constexpr const char* keys_port = "Test Keys:Keystation 49";

// Each test gets its own server and manager. SetUp picks the variant through start(), and TearDown
// has to undo either one. Tests drive the routes over HTTP and use manager_ to look at or feed the
// same manager from inside.
class MidiRoutes : public ::testing::Test {
protected:
    void SetUp() override { start(true); }

    // With `jack`, a private JACK server with the two controller ports; without, no MIDI
    // service at all (events are then handed to the manager directly).
    void start(bool jack) {
        if (jack) {
            // The server must exist before the ports that register on it, and both ports before
            // the manager below, because the first test expects them to be connected at start-up.
            // Pads before keys also fixes their ids as "0" and "1".
            jack_ = std::make_unique<JackDummyServer>();
            pads_ = std::make_unique<VirtualMidiOutput>("Test Pads", "MiniLab mkII");
            keys_ = std::make_unique<VirtualMidiOutput>("Test Keys", "Keystation 49");
        } else {
            // The old value is saved only if there was one; an empty previous_default_ tells
            // TearDown to unset the variable rather than restore it. The process id in the
            // substitute name keeps it from matching a running server.
            if (const char* value = std::getenv("JACK_DEFAULT_SERVER")) previous_default_ = value;
            ::setenv("JACK_DEFAULT_SERVER", ("tessaloom-absent-" + std::to_string(::getpid())).c_str(), 1);
        }
        AppState state;
        state.midi_manager = std::make_shared<NativeMidiManager>(platform::MidiServiceChoice::jack_only);
        // The fixture keeps a share of the manager that the server uses, so inject_note and
        // stored_events act on the very events the routes serve.
        manager_ = state.midi_manager;
        server_ = std::make_unique<testing::TestServer>(std::move(state));
    }
    void TearDown() override {
        // The stream timing outlives a test, so it goes back to its defaults here; otherwise a
        // shortened keep-alive would leak into the next test.
        set_midi_stream_timing({});
        // Users go before what they use: the server, then the fixture's share of the manager, then
        // the virtual ports, and the JACK server last.
        server_.reset();
        manager_.reset();
        pads_.reset();
        keys_.reset();
        // A null jack_ is the record that start(false) ran, so this check has to come before
        // jack_.reset().
        if (!jack_) {
            if (previous_default_) ::setenv("JACK_DEFAULT_SERVER", previous_default_->c_str(), 1);
            else ::unsetenv("JACK_DEFAULT_SERVER");
        }
        jack_.reset();
    }

    // Hands a note-on for channel 1 with velocity 100 straight to the manager, so it needs no MIDI
    // port and no delivery wait.
    void inject_note(unsigned char note) {
        const unsigned char bytes[3] = {0x90, note, 100};
        manager_->receive_message(bytes, 3, "Injected");
    }

    testing::RawResponse send(const std::string& method, const std::string& target, const std::string& body = "") {
        std::map<std::string, std::string> headers{{"Host", "127.0.0.1:8001"}};
        if (method == "POST") headers["Content-Type"] = "application/json";
        return testing::raw_request(server_->port(), testing::make_request(method, target, headers, body));
    }
    // A wrong status is recorded but does not stop the helper, since gtest's ASSERT macros cannot
    // be used in a function that returns a value. The body is parsed either way.
    Json send_json(const std::string& method, const std::string& target, const std::string& body = "") {
        auto response = send(method, target, body);
        EXPECT_EQ(response.status, 200) << method << " " << target << ": " << response.body;
        return Json::parse(response.body);
    }
    Json select(const std::string& body) { return send_json("POST", "/api/midi/select", body); }
    Json poll(const std::string& query = "") { return send_json("GET", "/api/midi/poll" + query)["events"]; }

    // Sends on `port` and waits until the ring holds `expected` events (delivery crosses JACK's
    // process thread).
    void play(VirtualMidiOutput& port, std::vector<unsigned char> message) {
        port.send(std::move(message));
        // A fixed pause that spaces messages out but checks nothing; tests that depend on an exact
        // count follow it with wait_for_stored.
        std::this_thread::sleep_for(milliseconds(40));
    }
    std::size_t stored_events() { return manager_->poll_events(0).size(); }
    // Checks every 5 ms for at most 5 seconds, then demands equality, so an extra event fails as
    // well as a missing one. The count is everything held since the test began, not what is new:
    // after one stored note, the next wait asks for 2.
    void wait_for_stored(std::size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (stored_events() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        ASSERT_EQ(stored_events(), count);
    }

    // Counts the engine's inputs as JACK itself sees them, independent of what the routes report.
    // It dereferences jack_, so it works only after start(true).
    std::size_t tessaloom_inputs() {
        auto ports = jack_->midi_input_ports();
        return static_cast<std::size_t>(std::count_if(ports.begin(), ports.end(), [](const std::string& name) {
            return name.rfind("Tessaloom In ", 0) == 0;
        }));
    }

    // Members are destroyed in reverse order, so this declaration order gives the same server,
    // manager, ports, JACK sequence as TearDown.
    std::unique_ptr<JackDummyServer> jack_;
    std::unique_ptr<VirtualMidiOutput> pads_;
    std::unique_ptr<VirtualMidiOutput> keys_;
    std::shared_ptr<NativeMidiManager> manager_;
    std::unique_ptr<testing::TestServer> server_;
    std::optional<std::string> previous_default_;
};

// The stream's own behaviour (keep-alive, limits, closed peers) needs no MIDI service.
class MidiStreams : public MidiRoutes {
protected:
    // Here jack_, pads_ and keys_ stay null, so these tests use inject_note in place of play().
    void SetUp() override { start(false); }
};

// The "data: {…}\n\n" events of a stream body; fails on any other line.
std::vector<Json> stream_events(const std::string& body) {
    std::vector<Json> events;
    std::size_t position = 0;
    while (position < body.size()) {
        auto end = body.find("\n\n", position);
        EXPECT_NE(end, std::string::npos) << "unterminated event in " << body;
        // Leaves the loop by hand, because EXPECT_NE carries on and the npos would spoil the
        // arithmetic below.
        if (end == std::string::npos) break;
        std::string line = body.substr(position, end - position);
        EXPECT_EQ(line.rfind("data: ", 0), 0u) << "not a data line: " << line;
        std::string json = line.substr(6);
        EXPECT_EQ(json.find('\n'), std::string::npos);
        Json event = Json::parse(json);
        // Parsing and writing the event again must give the same bytes, which rules out extra
        // spaces or changed number forms.
        EXPECT_EQ(records::dump_compact(event), json) << "compact, keys as sent";
        std::vector<std::string> keys;
        for (auto it = event.begin(); it != event.end(); ++it) keys.push_back(it.key());
        // The order matters as well as the set: event_type comes before channel, so the test
        // relies on Json keeping keys as they arrived instead of sorting them.
        EXPECT_EQ(keys, (std::vector<std::string>{"event_type", "note", "velocity", "channel", "device_name",
                                                  "timestamp_ms"}));
        events.push_back(event);
        position = end + 2;
    }
    return events;
}

// Works on a copy, so the caller's event keeps its stamp for later range checks.
Json without_stamp(Json event) {
    event.erase("timestamp_ms");
    return event;
}

// Builds an event as without_stamp leaves it. Channels count from 1, so a status byte of 0x99,
// whose low half is 9, is expected as channel 10.
Json expected(const char* type, int note, int velocity, int channel, const char* device) {
    return Json{{"event_type", type}, {"note", note}, {"velocity", velocity}, {"channel", channel}, {"device_name", device}};
}

TEST_F(MidiRoutes, DevicesListsEveryPortConnectedAtStartUp) {
    auto reply = send("GET", "/api/midi/devices");
    ASSERT_EQ(reply.status, 200);
    // The whole body is compared as text, which pins key order, spacing and ids being strings,
    // none of which a parsed comparison would show.
    EXPECT_EQ(reply.body,
              std::string(R"({"status":"success","devices":[)") +
                  R"({"id":"0","name":"Test Pads:MiniLab mkII","manufacturer":"Arturia","is_connected":true},)" +
                  R"({"id":"1","name":"Test Keys:Keystation 49","manufacturer":"Hardware MIDI","is_connected":true}],)" +
                  R"("active_filter":"all"})");
    EXPECT_EQ(tessaloom_inputs(), 2u) << "every port is connected at start-up";
}

TEST_F(MidiRoutes, AStreamWritesEachNoteAndControllerAsOneDataLine) {
    EventStreamClient stream(server_->port());
    EXPECT_EQ(stream.status(), 200);
    EXPECT_EQ(stream.header("content-type"), "text/event-stream");
    EXPECT_EQ(stream.header("cache-control"), "no-cache");

    play(*pads_, {0x99, 36, 100});
    // Program change, pitch bend and clock messages must produce no event, so six messages sent
    // give three events.
    play(*pads_, {0xC0, 5});
    play(*pads_, {0xE0, 0, 64});
    play(*pads_, {0xF8});
    // A note-on with velocity 0 is MIDI's other way to say note-off, and the event must say
    // note_off.
    play(*pads_, {0x90, 60, 0});
    play(*keys_, {0xB0, 1, 64});
    const auto& body = stream.read_until_count("\n\n", 3, milliseconds(3000));
    stream.read_for(milliseconds(200));

    auto events = stream_events(body);
    ASSERT_EQ(events.size(), 3u) << body;
    EXPECT_EQ(without_stamp(events[0]), expected("note_on", 36, 100, 10, pads_port));
    EXPECT_EQ(without_stamp(events[1]), expected("note_off", 60, 0, 1, pads_port));
    EXPECT_EQ(without_stamp(events[2]), expected("cc", 1, 64, 1, keys_port));
    // Read after the events arrived, so no stamp may be later than it; the 10-second lower bound
    // shows the stamps are current wall-clock milliseconds.
    auto now = midi::wall_clock_ms();
    for (const auto& event : events) {
        EXPECT_LE(event["timestamp_ms"].get<std::uint64_t>(), now);
        EXPECT_GT(event["timestamp_ms"].get<std::uint64_t>(), now - 10'000);
    }
}

TEST_F(MidiRoutes, StreamsGetOnlyLaterNotesAndCloseIndependently) {
    play(*pads_, {0x90, 1, 100});
    // Note 1 must be stored before the first stream opens; if it were still on its way, the stream
    // could receive it and the test would fail.
    wait_for_stored(1);
    auto early = std::make_unique<EventStreamClient>(server_->port());
    play(*pads_, {0x90, 2, 100});
    // Waiting for early to receive note 2 makes sure that note has passed before late opens.
    early->read_until_count("\n\n", 1, milliseconds(3000));
    EventStreamClient late(server_->port());
    play(*keys_, {0x90, 3, 100});

    // The count covers the whole body since the stream opened, so 2 means notes 2 and 3 together.
    auto early_events = stream_events(early->read_until_count("\n\n", 2, milliseconds(3000)));
    auto late_events = stream_events(late.read_until_count("\n\n", 1, milliseconds(3000)));
    ASSERT_EQ(early_events.size(), 2u);
    EXPECT_EQ(early_events[0]["note"], 2);
    EXPECT_EQ(early_events[1]["note"], 3);
    ASSERT_EQ(late_events.size(), 1u);
    EXPECT_EQ(late_events[0]["note"], 3);

    // Closing one client must neither end the other stream nor stop its notes.
    early.reset();
    play(*pads_, {0x90, 4, 100});
    late_events = stream_events(late.read_until_count("\n\n", 2, milliseconds(3000)));
    ASSERT_EQ(late_events.size(), 2u);
    EXPECT_EQ(late_events[1]["note"], 4);
    EXPECT_FALSE(late.ended());
}

TEST_F(MidiRoutes, PollReturnsStoredEventsNewerThanSince) {
    // Sends directly rather than through play(), whose pause would add about 4 seconds over 101
    // notes.
    for (unsigned char note = 0; note <= 100; ++note) pads_->send({0x90, note, 100});
    wait_for_stored(100);
    // The wait above can end when 100 of the 101 notes are in. This pause lets the last one arrive
    // and push out the oldest.
    std::this_thread::sleep_for(milliseconds(100));

    auto events = poll();
    ASSERT_EQ(events.size(), 100u) << "the newest 100 of 101";
    // Note 0 was dropped, so the entries run from note 1 at index 0 to note 100 at index 99,
    // oldest first.
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i]["note"], i + 1);
    auto newest = events.back()["timestamp_ms"].get<std::uint64_t>();
    // The comparison is strict: an event stamped exactly at since is left out, so polling with the
    // newest stamp returns nothing.
    EXPECT_EQ(poll("?since=" + std::to_string(newest)), Json::array());
    EXPECT_EQ(poll("?since=0").size(), 100u);

    auto refused = send("GET", "/api/midi/poll?since=abc");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body.rfind("Failed to deserialize query string: ", 0), 0u) << refused.body;
    EXPECT_EQ(send("GET", "/api/midi/poll?since=-1").status, 400);
}

TEST_F(MidiRoutes, SelectChoosesPortsByIndexOrNameAndHoldsOneInputPerPort) {
    auto all = select("{}");
    EXPECT_EQ(all, (Json{{"status", "success"}, {"connected_count", 2}, {"active_filter", "all"}}));
    EXPECT_EQ(select(R"({"device_id":null})"), all);

    EXPECT_EQ(select(R"({"device_id":"1"})"),
              (Json{{"status", "success"}, {"connected_count", 1}, {"active_filter", "1"}}));
    auto devices = send_json("GET", "/api/midi/devices");
    EXPECT_EQ(devices["active_filter"], "1");
    ASSERT_EQ(devices["devices"].size(), 2u);
    // Only keys is selected now, yet pads still reads true: is_connected does not follow the
    // selection. The JACK port count below does.
    EXPECT_EQ(devices["devices"][0]["is_connected"], true);
    EXPECT_EQ(tessaloom_inputs(), 1u);
    play(*pads_, {0x90, 10, 100});
    play(*keys_, {0x90, 11, 100});
    // Both ports played, but exactly one event may be stored, the one from the selected keys port.
    wait_for_stored(1);
    EXPECT_EQ(poll()[0]["note"], 11);

    // Text that is no index matches as part of a port name, ignoring case.
    EXPECT_EQ(select(R"({"device_id":"mInIlAb"})")["connected_count"], 1);
    play(*pads_, {0x90, 12, 100});
    // The count goes to 2 because a new select keeps the events already stored.
    wait_for_stored(2);
    EXPECT_EQ(poll()[1]["device_name"], pads_port);

    // Opened before the select that matches nothing, to show that an open stream also falls
    // silent. No match is still a success, with a count of 0.
    EventStreamClient stream(server_->port());
    EXPECT_EQ(select(R"({"device_id":"Nothing Like It"})"),
              (Json{{"status", "success"}, {"connected_count", 0}, {"active_filter", "Nothing Like It"}}));
    EXPECT_EQ(tessaloom_inputs(), 0u);
    play(*pads_, {0x90, 13, 100});
    play(*keys_, {0x90, 14, 100});
    std::this_thread::sleep_for(milliseconds(150));
    EXPECT_EQ(stored_events(), 2u) << "notes stop arriving";
    EXPECT_EQ(stream.read_for(milliseconds(100)), "");

    // Each reply's count is compared with the inputs JACK really lists, so an input left over from
    // the previous choice would show at once.
    for (const char* body : {"{}", R"({"device_id":"0"})", R"({"device_id":""})", R"({"device_id":"key"})", "{}"}) {
        auto reply = select(body);
        EXPECT_EQ(reply["connected_count"], tessaloom_inputs()) << body;
    }
    EXPECT_EQ(tessaloom_inputs(), 2u) << "no input of an earlier select is left behind";
}

TEST_F(MidiRoutes, SelectRefusesADeviceIdThatIsNotText) {
    // Valid JSON with the wrong type gives 422, while the cut-off body below is not JSON at all
    // and gives 400.
    auto refused = send("POST", "/api/midi/select", R"({"device_id":1})");
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(send("POST", "/api/midi/select", "{").status, 400);
    EXPECT_EQ(send_json("GET", "/api/midi/devices")["active_filter"], "all") << "a refused body changes nothing";
}

TEST_F(MidiStreams, QuietStreamsKeepAliveAndTheTimerRestartsAfterEachWrite) {
    // The first value is the keep-alive interval. At 300 ms, three keep-alives are due near 300,
    // 600 and 900 ms, so the 200 ms read must be empty and the 800 ms bound leaves some slack.
    set_midi_stream_timing({milliseconds(300), milliseconds(50)});
    EventStreamClient quiet(server_->port());
    auto opened = std::chrono::steady_clock::now();
    EXPECT_EQ(quiet.read_for(milliseconds(200)), "");
    quiet.read_until_count(":\n\n", 3, milliseconds(3000));
    EXPECT_GE(std::chrono::steady_clock::now() - opened, milliseconds(800));
    EXPECT_EQ(quiet.body(), ":\n\n:\n\n:\n\n") << "an empty comment and a blank line, nothing else";

    // Notes every 200 ms against a 600 ms keep-alive: the timer restarts after each event.
    set_midi_stream_timing({milliseconds(600), milliseconds(50)});
    EventStreamClient busy(server_->port());
    // Six notes 200 ms apart span about 1200 ms, twice the interval, so a timer that ran on
    // regardless of events would have written a keep-alive by now.
    for (int i = 0; i < 6; ++i) {
        inject_note(60);
        std::this_thread::sleep_for(milliseconds(200));
    }
    EXPECT_EQ(count_of(busy.body() + busy.read_for(milliseconds(10)), ":\n\n"), 0u);
    EXPECT_EQ(stream_events(busy.body()).size(), 6u);
}

// Sets no timing of its own, so it covers the default interval and takes about 15 seconds to run.
// The stream must be silent for 14.5 seconds and write before 16.
TEST_F(MidiStreams, AnIdleStreamKeepsAliveAfterFifteenSeconds) {
    EventStreamClient stream(server_->port());
    auto opened = std::chrono::steady_clock::now();
    EXPECT_EQ(stream.read_for(milliseconds(14'500)), "");
    stream.read_until_count(":\n\n", 1, milliseconds(2'000));
    auto waited = std::chrono::steady_clock::now() - opened;
    EXPECT_EQ(stream.body(), ":\n\n");
    EXPECT_LT(waited, std::chrono::milliseconds(16'000));
}

TEST_F(MidiStreams, TheThirtyThirdStreamIsRefusedAndDroppedStreamsAreFreed) {
    std::vector<std::unique_ptr<EventStreamClient>> streams;
    // Holding the clients in the vector keeps their connections open, so every place is taken when
    // the next one asks.
    for (std::size_t i = 0; i < NativeMidiManager::max_event_streams; ++i) {
        streams.push_back(std::make_unique<EventStreamClient>(server_->port()));
        ASSERT_EQ(streams.back()->status(), 200);
    }
    EventStreamClient refused(server_->port());
    EXPECT_EQ(refused.status(), 503);
    EXPECT_EQ(refused.read_for(milliseconds(200)), "Too many MIDI event streams");
    EXPECT_EQ(send("GET", "/").status, 200) << "the engine still answers";

    // Peers that go away free their streams without any write failing first.
    for (int i = 0; i < 3; ++i) streams.pop_back();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::size_t reopened = 0;
    // The places need not be free at once, so a refused attempt is dropped and repeated after 100
    // ms, up to the deadline.
    while (reopened < 3 && std::chrono::steady_clock::now() < deadline) {
        auto stream = std::make_unique<EventStreamClient>(server_->port());
        if (stream->status() == 200) {
            streams.push_back(std::move(stream));
            ++reopened;
        } else {
            std::this_thread::sleep_for(milliseconds(100));
        }
    }
    EXPECT_EQ(reopened, 3u);
    // One note must reach every stream, both the ones that stayed open throughout and the three
    // reopened.
    inject_note(42);
    for (auto& stream : streams) {
        auto events = stream_events(stream->read_until_count("\n\n", 1, milliseconds(3000)));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["note"], 42);
    }
}

// The same routes on ALSA virtual ports, where this machine has a sequencer. ALSA lists other
// ports too (the "Midi Through" port), so ours are found by name.
TEST(MidiRoutesOnAlsa, PortsAreListedSelectedAndHeard) {
    if (!platform::alsa_sequencer_available()) GTEST_SKIP() << "this machine has no ALSA sequencer";
    // The ports are created before the manager here too, and the final argument puts them on ALSA.
    VirtualMidiOutput pads("Test Pads", "MiniLab mkII", true);
    VirtualMidiOutput keys("Test Keys", "Keystation 49", true);
    AppState state;
    state.midi_manager = std::make_shared<NativeMidiManager>(platform::MidiServiceChoice::alsa_only);
    testing::TestServer server(state);
    auto get = [&](const std::string& target) {
        auto response = testing::raw_request(
            server.port(), testing::make_request("GET", target, {{"Host", "127.0.0.1:8001"}}));
        EXPECT_EQ(response.status, 200) << target;
        return Json::parse(response.body);
    };

    std::string pads_name;
    for (const auto& device : get("/api/midi/devices")["devices"]) {
        const auto name = device["name"].get<std::string>();
        if (name.find("MiniLab mkII") != std::string::npos) {
            // The full ALSA name is taken from the listing rather than written out, and later
            // serves as the expected device_name.
            pads_name = name;
            EXPECT_EQ(device["manufacturer"], "Arturia");
        }
    }
    ASSERT_FALSE(pads_name.empty());

    auto selected = testing::raw_request(
        server.port(), testing::make_request("POST", "/api/midi/select",
                                             {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                             R"({"device_id":"MINILAB MKII"})"));
    EXPECT_EQ(Json::parse(selected.body)["connected_count"], 1) << selected.body;

    EventStreamClient stream(server.port());
    // The unselected port plays first, so if it were heard its note would probably be the first
    // event and fail the comparison.
    keys.send({0x90, 61, 100});
    pads.send({0x99, 36, 100});
    auto events = stream_events(stream.read_until_count("\n\n", 1, milliseconds(3000)));
    // Reading on for 200 ms gives a stray second event time to show up before the whole body is
    // counted.
    stream.read_for(milliseconds(200));
    ASSERT_EQ(stream_events(stream.body()).size(), 1u) << "only the selected port is heard";
    EXPECT_EQ(without_stamp(events[0]), expected("note_on", 36, 100, 10, pads_name.c_str()));
    // The stored events must agree with the stream: the unselected port's note is not kept for
    // polling either.
    auto polled = get("/api/midi/poll")["events"];
    ASSERT_EQ(polled.size(), 1u);
    EXPECT_EQ(polled[0]["device_name"], pads_name);
}

}  // namespace
}  // namespace tessaloom
