/*
 * Runs a private jackd child process with the dummy driver, lists its MIDI input ports and opens
 * virtual MIDI outputs. The constructor points JACK_DEFAULT_SERVER at its own server name, forks,
 * and probes with a short-lived client until the server answers; a start refused for too many
 * servers is retried until a 90 second deadline. The JACK clients opened here name no server, so
 * they find this one through that environment variable, which the destructor puts back after
 * stopping the child.
 */
#include "support/jack_dummy_server.h"

#include <RtMidi.h>
#include <jack/jack.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>


namespace tessaloom::testing {

namespace {

void quiet(const char*) {}

// Opening a client is the readiness test. JackNoStartServer keeps the JACK library from launching
// a server of its own while jackd is still coming up, and the quiet callbacks hide the errors
// expected during polling.
bool server_answers() {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("tessaloom-test-probe", JackNoStartServer, &status);
    if (client == nullptr) return false;
    jack_client_close(client);
    return true;
}

}  // namespace

JackDummyServer::JackDummyServer() : name_("tessaloom-test-" + std::to_string(::getpid())) {
    if (const char* value = std::getenv("JACK_DEFAULT_SERVER")) previous_default_ = value;
    // jackd keeps its metadata database in the folder of the server JACK_DEFAULT_SERVER names,
    // so it must name this server for jackd too (jack1 crashes on the first client otherwise).
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);

    // JACK 1 runs at most 8 servers per machine and refuses a ninth at once ("too many servers
    // already active"). Parallel test processes each run their own for a second or two, so a
    // refused start waits for a slot and tries again.
    const auto log_path = std::filesystem::temp_directory_path() / (name_ + ".log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::string log;
    // pid_ is positive after this loop only when the server answered in time. A failed fork, an
    // exited child or a missed deadline leaves it at -1, which the check after the loop turns into
    // an exception.
    while (pid_ <= 0) {
        pid_ = ::fork();
        if (pid_ < 0) break;
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            int null = ::open("/dev/null", O_RDONLY);
            int out = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (null >= 0) ::dup2(null, 0);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            // No realtime scheduling (tests need no privileges) and no kicking out of clients
            // that a loaded machine or a sanitizer build makes slow.
            ::execlp("jackd", "jackd", "-n", name_.c_str(), "-r", "-Z", "-t", "5000", "-d", "dummy", "-r", "48000",
                     "-p", "256", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        bool exited = false;
        int status = 0;
        while (!server_answers()) {
            // WNOHANG makes this a poll: it notices and reaps a jackd that has already exited,
            // including the 127 exit when the program cannot be run, without waiting for the
            // deadline.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited = true;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // An answer that comes after the deadline counts as a failed start too, so that child is
        // killed and reaped below.
        if (!exited && std::chrono::steady_clock::now() <= deadline) break;  // answering
        if (!exited) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        std::ifstream in(log_path);
        log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const bool busy = log.find("too many servers") != std::string::npos;
        if (!busy || std::chrono::steady_clock::now() > deadline) break;
        // The process id spreads the retries of parallel tests over 100 to 299 ms: pid 4321 waits
        // 100 + 121 = 221 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + ::getpid() % 200));
    }
    std::error_code ignored;
    std::filesystem::remove(log_path, ignored);
    // The destructor does not run when the constructor throws, so the environment has to be
    // restored here as well.
    if (pid_ <= 0) {
        if (previous_default_) ::setenv("JACK_DEFAULT_SERVER", previous_default_->c_str(), 1);
        else ::unsetenv("JACK_DEFAULT_SERVER");
        throw std::runtime_error("jackd did not start (is the jackd1 package installed?): " + log);
    }
}

JackDummyServer::~JackDummyServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // waitpid returns 0 while the child still runs. jackd gets five seconds to end after
        // SIGTERM, then SIGKILL; either way it is reaped before its folder is removed.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path("/dev/shm") / ("jack-" + std::to_string(::getuid())) / name_,
                                ignored);
    if (previous_default_) {
        ::setenv("JACK_DEFAULT_SERVER", previous_default_->c_str(), 1);
    } else {
        ::unsetenv("JACK_DEFAULT_SERVER");
    }
}

std::vector<std::string> JackDummyServer::midi_input_ports() const {
    std::vector<std::string> names;
    jack_status_t status{};
    jack_client_t* client = jack_client_open("tessaloom-test-lister", JackNoStartServer, &status);
    if (client == nullptr) return names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    // The array ends with a null pointer, and is itself null when no port matches. The names are
    // copied before jack_free releases them.
    for (std::size_t i = 0; ports != nullptr && ports[i] != nullptr; ++i) names.emplace_back(ports[i]);
    if (ports != nullptr) jack_free(ports);
    jack_client_close(client);
    return names;
}

VirtualMidiOutput::VirtualMidiOutput(const std::string& client_name, const std::string& port_name, bool alsa)
    : output_(std::make_unique<RtMidiOut>(alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK, client_name)) {
    output_->openVirtualPort(port_name);
}

// Defined here because unique_ptr needs the complete RtMidiOut to delete it, and the header only
// declares that class.
VirtualMidiOutput::~VirtualMidiOutput() = default;

void VirtualMidiOutput::send(std::vector<unsigned char> message) { output_->sendMessage(&message); }

}  // namespace tessaloom::testing
