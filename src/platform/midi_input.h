#pragma once
// MIDI input on Linux, over RtMidi: the ALSA sequencer when this machine has one, else a running
// JACK server, else no MIDI service at all.
//
// Every `open` looks at the machine afresh, so a JACK server started after the engine is found
// at the next open. JACK is only ever joined, never started: the server named by
// JACK_DEFAULT_SERVER (or the default one) must already run. A client name is what other MIDI
// software sees: the ALSA client name or the JACK client name.
//
// Nothing here writes to standard error: the ALSA, JACK and RtMidi diagnostics are silenced for
// the whole process the first time a client is opened, so a machine without MIDI stays quiet.
//
// Threads: a client is used by one thread at a time (its owner); the message callback runs on
// the MIDI service's own thread (the ALSA input thread or the JACK process thread) and must not
// block. Destroying a client closes its port and waits until no callback is running.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace tessaloom::platform {

enum class MidiService { alsa, jack };

// Which services `MidiInputClient::open` may pick. The engine uses `automatic`; tests choose one
// service so that a machine with both still runs the same test on each.
enum class MidiServiceChoice { automatic, alsa_only, jack_only };

// One complete message, status byte first.
using MidiMessageCallback = void (*)(const unsigned char* bytes, std::size_t size, void* context);

class MidiInputClient {
public:
    // Opens a client named `client_name` on the first service of `choice` that answers now.
    // Fails with "no ALSA sequencer and no JACK server" (or the one service's absence).
    static Result<std::unique_ptr<MidiInputClient>> open(const std::string& client_name,
                                                         MidiServiceChoice choice = MidiServiceChoice::automatic);
    // Opens a client on exactly `service`; nothing when that fails.
    static std::unique_ptr<MidiInputClient> open_on(MidiService service, const std::string& client_name);

    ~MidiInputClient();
    MidiInputClient(const MidiInputClient&) = delete;
    MidiInputClient& operator=(const MidiInputClient&) = delete;

    MidiService service() const { return service_; }

    // The input ports visible now, in the service's order; a port's name is empty when the
    // service gives none.
    std::size_t port_count();
    std::optional<std::string> port_name(std::size_t index);

    // Drops MIDI clock, time-code quarter frames and active sensing (and system exclusive)
    // before they reach the callback.
    void ignore_timing_and_sensing();

    // Connects this client to input port `index`, under `own_port_name` for its own port, and
    // delivers every message to `callback(…, context)`. `context` must outlive the client.
    // False when the port could not be connected.
    bool connect(std::size_t index, const std::string& own_port_name, MidiMessageCallback callback, void* context);

private:
    struct Impl;
    MidiInputClient(MidiService service, std::unique_ptr<Impl> impl);
    MidiService service_;
    std::unique_ptr<Impl> impl_;
};

// True when an ALSA sequencer client can be created on this machine now.
bool alsa_sequencer_available();
// True when the JACK server named by JACK_DEFAULT_SERVER (else the default one) runs now.
bool jack_server_running();

}  // namespace tessaloom::platform
