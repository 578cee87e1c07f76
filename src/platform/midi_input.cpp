#include "platform/midi_input.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <exception>
#include <mutex>
#include <vector>

namespace tessaloom::platform {

namespace {

void silent_alsa(const char*, int, const char*, int, const char*, ...) {}
void silent_jack(const char*) {}
void silent_rtmidi(RtMidiError::Type, const std::string&, void*) {}

// libasound and libjack print their own diagnostics (a missing /dev/snd/seq, a refused server
// socket) unless handlers are installed; both settings are process-wide.
void silence_midi_libraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(silent_alsa);
        jack_set_error_function(silent_jack);
        jack_set_info_function(silent_jack);
    });
}

RtMidi::Api api_of(MidiService service) {
    return service == MidiService::alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

}  // namespace

struct MidiInputClient::Impl {
    std::unique_ptr<RtMidiIn> input;
    MidiMessageCallback callback = nullptr;
    void* context = nullptr;

    static void deliver(double, std::vector<unsigned char>* message, void* user_data) {
        auto* self = static_cast<Impl*>(user_data);
        if (message == nullptr || message->empty() || self->callback == nullptr) return;
        self->callback(message->data(), message->size(), self->context);
    }
};

bool alsa_sequencer_available() {
    silence_midi_libraries();
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return false;
    snd_seq_close(sequencer);
    return true;
}

namespace {

// Opens and closes a JACK client under the name about to be used, so other JACK software never
// sees a client name of ours beyond the three it knows. JackNoStartServer: asking must never
// start a server (libjack would otherwise try).
bool jack_answers(const std::string& client_name) {
    silence_midi_libraries();
    jack_status_t status{};
    jack_client_t* client = jack_client_open(client_name.c_str(), JackNoStartServer, &status);
    if (client == nullptr) return false;
    jack_client_close(client);
    return true;
}

}  // namespace

bool jack_server_running() { return jack_answers("Tessaloom Query"); }

MidiInputClient::MidiInputClient(MidiService service, std::unique_ptr<Impl> impl)
    : service_(service), impl_(std::move(impl)) {}

MidiInputClient::~MidiInputClient() {
    if (impl_ && impl_->input) {
        impl_->input->cancelCallback();
        impl_->input->closePort();
        impl_->input.reset();
    }
}

std::unique_ptr<MidiInputClient> MidiInputClient::open_on(MidiService service, const std::string& client_name) {
    silence_midi_libraries();
    // RtMidi reports a missing service from its constructor (ALSA throws, JACK warns on
    // standard error and lists nothing), before an error callback can be installed: check the
    // service first so that neither happens.
    if (service == MidiService::alsa ? !alsa_sequencer_available() : !jack_answers(client_name)) return nullptr;
    auto impl = std::make_unique<Impl>();
    try {
        impl->input = std::make_unique<RtMidiIn>(api_of(service), client_name);
    } catch (const std::exception&) {
        return nullptr;
    }
    impl->input->setErrorCallback(silent_rtmidi, nullptr);
    return std::unique_ptr<MidiInputClient>(new MidiInputClient(service, std::move(impl)));
}

Result<std::unique_ptr<MidiInputClient>> MidiInputClient::open(const std::string& client_name,
                                                               MidiServiceChoice choice) {
    if (choice != MidiServiceChoice::jack_only) {
        if (auto client = open_on(MidiService::alsa, client_name)) return client;
    }
    if (choice != MidiServiceChoice::alsa_only) {
        if (auto client = open_on(MidiService::jack, client_name)) return client;
    }
    switch (choice) {
        case MidiServiceChoice::alsa_only: return fail("no ALSA sequencer");
        case MidiServiceChoice::jack_only: return fail("no JACK server");
        case MidiServiceChoice::automatic: break;
    }
    return fail("no ALSA sequencer and no JACK server");
}

std::size_t MidiInputClient::port_count() { return impl_->input->getPortCount(); }

std::optional<std::string> MidiInputClient::port_name(std::size_t index) {
    std::string name;
    try {
        name = impl_->input->getPortName(static_cast<unsigned int>(index));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (name.empty()) return std::nullopt;
    return name;
}

void MidiInputClient::ignore_timing_and_sensing() { impl_->input->ignoreTypes(true, true, true); }

bool MidiInputClient::connect(std::size_t index, const std::string& own_port_name, MidiMessageCallback callback,
                              void* context) {
    if (index >= port_count()) return false;
    impl_->callback = callback;
    impl_->context = context;
    try {
        impl_->input->setCallback(&Impl::deliver, impl_.get());
        impl_->input->openPort(static_cast<unsigned int>(index), own_port_name);
    } catch (const std::exception&) {
        return false;
    }
    return impl_->input->isPortOpen();
}

}  // namespace tessaloom::platform
