#pragma once
// Route handlers of the MIDI input monitor: GET /api/midi/devices, POST /api/midi/select,
// GET /api/midi/poll and the server-sent event stream GET /api/midi/events. Each uses only the
// state's MIDI manager.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/http_reply.h"
#include "server/router.h"

namespace tessaloom {

struct MidiSelectPayload {
    std::optional<std::string> device_id;  // absent or null: "all"

    static auto fields() {
        using Self = MidiSelectPayload;
        return records::record<Self>("MidiSelectPayload", records::optional_field("device_id", &Self::device_id));
    }
};

struct MidiPollQuery {
    std::uint64_t since = 0;  // milliseconds since 1970 UTC

    static auto fields() {
        using Self = MidiPollQuery;
        return records::record<Self>("MidiPollQuery", records::default_field("since", &Self::since, std::uint64_t{0}));
    }
};

// {"status":"success","devices":[NativeMidiDevice…],"active_filter":…}
HttpReply midi_devices_handler(AppState& state);
// {"status":"success","connected_count":n,"active_filter":…} or {"status":"error","message":…}
HttpReply midi_select_handler(AppState& state, const MidiSelectPayload& payload);
// {"status":"success","events":[NativeMidiEvent…]}
HttpReply midi_poll_handler(AppState& state, const MidiPollQuery& query);
// The event stream: "data: {event}\n\n" per event, ":\n\n" after each quiet keep-alive period.
// A 33rd simultaneous stream is refused with 503 "Too many MIDI event streams".
HttpReply midi_events_sse_handler(RequestContext& context);

// How often a quiet stream writes its keep-alive, and how often it asks whether its peer has
// gone. Read when a stream opens; tests shorten them.
struct MidiStreamTiming {
    std::chrono::milliseconds keep_alive{15'000};
    std::chrono::milliseconds peer_check{1'000};
};
MidiStreamTiming midi_stream_timing();
void set_midi_stream_timing(MidiStreamTiming timing);

}  // namespace tessaloom
