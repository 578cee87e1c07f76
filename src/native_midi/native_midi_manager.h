#pragma once
// The MIDI input monitor: connects the machine's MIDI input ports (all of them, or those a port
// filter selects), turns note and controller messages into events stamped with the wall clock,
// keeps the newest 100 for polling and publishes each one to the open event streams.
//
// MIDI clients seen by other MIDI software: "Tessaloom Port Discovery" while (re)connecting,
// "Tessaloom In {index}" for each connected port, "Tessaloom Query" while listing devices.
//
// Threads and locks:
// - The connections' callbacks run on the MIDI service's thread. They take the ring lock alone,
//   briefly, then send on the broadcast (which has its own locks and never waits for a stream).
// - `restart_listening` runs on the start-up thread and on request workers. It holds
//   `connections_mutex_` for its whole run and takes `filter_mutex_` inside it: the only place
//   where two of these locks are held at once, always in that order.
// - `poll_events` takes only the ring lock, `get_active_filter` only the filter lock,
//   `list_devices` none.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "native_midi/event_broadcast.h"
#include "native_midi/midi_rules.h"
#include "platform/midi_input.h"

namespace tessaloom {

class NativeMidiManager {
public:
    static constexpr std::size_t recent_capacity = 100;
    static constexpr std::size_t stream_backlog = 256;
    // Each open stream holds an engine worker; a page that reopens its stream quickly must not
    // be able to take them all.
    static constexpr std::size_t max_event_streams = 32;

    using EventReceiver = EventBroadcast<NativeMidiEvent>::Receiver;

    // Connects every input port at once (filter "all"); a machine without MIDI gets a working
    // manager with no connections. `services` chooses which MIDI services may be used.
    explicit NativeMidiManager(platform::MidiServiceChoice services = platform::MidiServiceChoice::automatic);
    ~NativeMidiManager();
    NativeMidiManager(const NativeMidiManager&) = delete;
    NativeMidiManager& operator=(const NativeMidiManager&) = delete;

    // The input ports present now, in the system's order; empty without a MIDI service.
    std::vector<NativeMidiDevice> list_devices() const;
    std::string get_active_filter() const;

    // Closes every connection, stores `filter`, then connects the ports it selects. Answers the
    // number connected, or "Failed to create MIDI input: {}" when there is no MIDI service (the
    // filter is stored all the same).
    Result<std::size_t> restart_listening(const std::string& filter);

    // The stored events stamped strictly later than `since`, oldest first (at most 100).
    std::vector<NativeMidiEvent> poll_events(std::uint64_t since) const;

    // A receiver of every event from now on (backlog 256), or nothing when `max_event_streams`
    // receivers are open already.
    std::unique_ptr<EventReceiver> subscribe_events();

    // What each connection does with one incoming message from the port named `device_name`.
    void receive_message(const unsigned char* bytes, std::size_t size, const std::string& device_name);

private:
    struct RecentEvents {
        std::mutex mutex;
        std::deque<NativeMidiEvent> events;  // the newest 100, oldest first
    };
    struct CallbackContext;
    struct Connection;

    static void on_message(const unsigned char* bytes, std::size_t size, void* context);

    platform::MidiServiceChoice services_;
    std::shared_ptr<EventBroadcast<NativeMidiEvent>> event_sender_;
    std::shared_ptr<RecentEvents> recent_events_;
    std::mutex connections_mutex_;
    std::vector<std::unique_ptr<Connection>> connections_;
    mutable std::mutex filter_mutex_;
    std::string active_filter_ = "all";
};

}  // namespace tessaloom
