#pragma once
// A private JACK server for MIDI tests: `jackd -n <own name> -r -d dummy`, started on
// construction (JACK_DEFAULT_SERVER then names it, for this process and its children) and
// stopped on destruction (the variable restored, the server's folder removed). The server dies
// with the test process even when the test is killed. Throws when jackd cannot be started.
//
// Also virtual MIDI output ports on it (what a controller looks like to the engine) and the
// list of MIDI input ports that JACK holds.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class RtMidiOut;

namespace tessaloom::testing {

class JackDummyServer {
public:
    JackDummyServer();
    ~JackDummyServer();
    JackDummyServer(const JackDummyServer&) = delete;
    JackDummyServer& operator=(const JackDummyServer&) = delete;

    const std::string& name() const { return name_; }

    // Full names ("client:port") of the MIDI input ports registered now.
    std::vector<std::string> midi_input_ports() const;

private:
    std::string name_;
    pid_t pid_ = -1;
    std::optional<std::string> previous_default_;
};

// A virtual MIDI output port on the running JACK server, seen by inputs as "<client>:<port>".
class VirtualMidiOutput {
public:
    VirtualMidiOutput(const std::string& client_name, const std::string& port_name, bool alsa = false);
    ~VirtualMidiOutput();
    void send(std::vector<unsigned char> message);

private:
    std::unique_ptr<RtMidiOut> output_;
};

}  // namespace tessaloom::testing
