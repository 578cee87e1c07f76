/*
 * Checks how an item is shown in a file manager, from the small helpers up to the whole reveal.
 * The helpers build the file URI, find the session bus and look programs up on PATH. The reveal
 * first asks a file manager over the bus and falls back to xdg-open. Each outside party is
 * replaced by something the test controls: environment variables, shell scripts named xdg-open, a
 * silent socket, a private dbus-daemon and a small Python file manager. Programs start
 * asynchronously, so the tests poll for a sign of readiness before they talk to them.
 */
#include "platform/reveal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/kit_files.h"
#include "support/scoped_variable.h"
#include "support/temp_env.h"
#include "support/test_wav.h"

extern char** environ;

namespace tessaloom::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A program this test started, stopped by its process id when the test ends.
class Started {
public:
    // The argv entries point into the caller's strings, which need to live only until posix_spawnp
    // returns. The name is looked up on PATH, and a failed spawn leaves pid_ at -1 so that the
    // destructor signals nothing.
    explicit Started(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    // The guard matters: kill with -1 would signal every process this user may signal, and with 0
    // the whole process group. Waiting after the signal reaps the child and means the program has
    // ended before later cleanup goes on.
    ~Started() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // Tells only that the spawn succeeded; it does not look whether the program has ended since.
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// The socket file appears when the daemon binds it, a moment before it listens.
bool wait_for_listener(const fs::path& path) {
    // 500 tries with 10 ms between them give up after about five seconds. Each try uses a fresh
    // socket, closed whatever the result.
    for (int i = 0; i < 500; ++i) {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::snprintf(where.sun_path, sizeof(where.sun_path), "%s", path.c_str());
        // Only a connection that is accepted by the kernel proves that listen has been called; a
        // bound socket alone refuses it.
        const bool listening = ::connect(probe, reinterpret_cast<sockaddr*>(&where), sizeof(where)) == 0;
        ::close(probe);
        if (listening) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Same five-second limit as wait_for_listener, for a program that signals readiness by creating a
// file.
bool wait_for_file(const fs::path& path) {
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(FileUri, EncodesEveryByteOutsideThePlainSet) {
    EXPECT_EQ(file_uri("/home/beat/Downloads/Boom Kit.zip"), "file:///home/beat/Downloads/Boom%20Kit.zip");
    // The encoding works on bytes, not characters: the two UTF-8 bytes C3 A9 of one letter become
    // %C3%A9. The slash stays as it is, and so do ~ _ - and the dot.
    EXPECT_EQ(file_uri("/a/#?%&+;\xC3\xA9~_-."), "file:///a/%23%3F%25%26%2B%3B%C3%A9~_-.");
}

TEST(SessionBusAddress, FromTheVariableOrTheRuntimeSocket) {
    test::TempDir runtime;
    test::ScopedVariable address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere/bus");
    test::ScopedVariable folder("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_EQ(session_bus_address(), "unix:path=/somewhere/bus");
    // With the variable gone, the answer depends on a file named "bus" in the runtime folder.
    address.set(std::nullopt);
    EXPECT_EQ(session_bus_address(), std::nullopt);  // no socket there
    // A file of the right name is not enough; it has to be a socket.
    test::write_bytes(runtime / "bus", "a plain file");
    EXPECT_EQ(session_bus_address(), std::nullopt);
    fs::remove(runtime / "bus");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const std::string socket_path = (runtime / "bus").string();
    std::snprintf(where.sun_path, sizeof(where.sun_path), "%s", socket_path.c_str());
    // bind creates the socket file. Nothing listens on it, so the address below is given without a
    // successful connection.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0);
    EXPECT_EQ(session_bus_address(), "unix:path=" + socket_path);
    folder.set(std::nullopt);
    EXPECT_EQ(session_bus_address(), std::nullopt);
    ::close(listener);
}

TEST(FindOnPath, OnlyExecutableFilesInAbsoluteFolders) {
    test::TempDir dir;
    test::write_bytes(dir / "plain" / "tool", "not executable");
    test::write_bytes(dir / "exec" / "tool", "#!/bin/sh\n");
    fs::permissions(dir / "exec" / "tool", fs::perms::owner_all);
    fs::create_directories(dir / "folder" / "tool");
    // Five entries, of which only the last may match: a relative folder, a folder that holds a
    // folder named "tool", an empty entry, a file without the execute bit, and the executable
    // file.
    test::ScopedVariable path("PATH", "relative:" + (dir / "folder").string() + "::" + (dir / "plain").string() + ":" +
                                    (dir / "exec").string());
    EXPECT_EQ(find_on_path("tool"), dir / "exec" / "tool");
    EXPECT_EQ(find_on_path("absent"), std::nullopt);
}

TEST(AskFileManager, FailsFastWithoutABus) {
    test::TempDir dir;
    // The clock covers all three calls. The first two allow 2000 ms each, so a total below 1500 ms
    // proves that neither waited for its time-out, while the third uses up its 300 ms.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ask_file_manager_to_show("unix:path=" + (dir / "none").string(), "file:///x", 2000ms).ok());
    EXPECT_FALSE(ask_file_manager_to_show("tcp:host=localhost,port=1", "file:///x", 2000ms).ok());

    // A bus that accepts and never answers costs the time-out, no more.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "silent").string();
    std::snprintf(where.sun_path, sizeof(where.sun_path), "%s", socket_path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0);
    // The backlog lets the kernel complete a connection without any accept call, so the client
    // connects and then waits for an answer that does not come.
    ASSERT_EQ(::listen(listener, 4), 0);
    EXPECT_EQ(ask_file_manager_to_show("unix:path=" + socket_path, "file:///x", 300ms).error(),
              "the session bus did not answer in time");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    ::close(listener);
}

// Nothing shown is a failure with its reasons: xdg-open's exit status is its answer.
TEST(Reveal, NothingOpenedIsAFailure) {
    test::TempDir dir;
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "Kits");
    test::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    test::ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
    // PATH holds nothing but this folder, so an xdg-open installed on the machine cannot be found.
    // The scripts need no PATH: they name /bin/sh in full and use only shell built-ins.
    test::ScopedVariable path("PATH", (dir / "bin").string());
    const struct {
        const char* script;  // none: no xdg-open at all
        const char* reason;
    } cases[] = {
        {nullptr, "there is no session bus, and xdg-open is not installed"},
        {"exit 3", "there is no session bus, and xdg-open ended with status 3 (no program was found to open it)"},
        {"exit 4", "there is no session bus, and xdg-open ended with status 4 (opening it failed)"},
        {"kill -9 $$", "there is no session bus, and xdg-open was ended by signal 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Clears the script of the previous case; without a script the name then stays absent.
        // Removing a file that is not there is no error.
        fs::remove(dir / "bin" / "xdg-open");
        if (c.script != nullptr) {
            test::write_bytes(dir / "bin" / "xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
            fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
        }
        // kit.zip is not created, and the reveal still gets as far as xdg-open.
        const Result<std::string> item = reveal_in_file_manager_now(dir / "Kits" / "kit.zip");
        ASSERT_FALSE(item.ok());
        EXPECT_EQ(item.error(), c.reason);
        // A folder opened itself: only xdg-open's reason.
        const Result<std::string> folder = reveal_path_now(dir / "Kits");
        ASSERT_FALSE(folder.ok());
        // Cuts the part about the bus: "there is no session bus, and xdg-open is not installed"
        // becomes "xdg-open is not installed".
        EXPECT_EQ(folder.error(), std::string(c.reason).substr(std::string("there is no session bus, and ").size()));
    }
    test::write_bytes(dir / "bin" / "xdg-open", "#!/bin/sh\nexit 0\n");
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    // The value names the way that worked, so the same script gives different answers for a folder
    // and for an item in it.
    EXPECT_EQ(reveal_path_now(dir / "Kits").value(), "opened folder");
    EXPECT_EQ(reveal_in_file_manager_now(dir / "Kits" / "kit.zip").value(), "xdg-open");
}

// A real message bus (dbus-daemon) with a configuration of our own: no service activation.
class SessionBusTest : public ::testing::Test {
protected:
    // Skipping or failing fatally here keeps the test body from running, so each body can count on
    // a bus that accepts connections.
    void SetUp() override {
        if (!find_on_path("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the daemon reads it.
        std::ofstream(dir_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << socket_.string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
               "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
               "</busconfig>\n";
        // Without --nofork the daemon could go on in another process, and the id kept by Started
        // would no longer be the one to stop.
        daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(),
                                                 "--nofork", "--nopidfile"});
        ASSERT_TRUE(daemon_->running());
        ASSERT_TRUE(wait_for_listener(socket_));
    }

    // The order of the members matters: the socket path and the address are built from dir_, and
    // daemon_, declared last, is destroyed first, so the daemon stops before its folder goes.
    test::TempDir dir_;
    fs::path socket_ = dir_ / "bus";
    std::string address_ = "unix:path=" + (dir_ / "bus").string();
    std::optional<Started> daemon_;
};

TEST_F(SessionBusTest, NoFileManagerOnTheBusIsAnErrorReply) {
    // Nobody owns the file manager's name and nothing can be activated, so the daemon itself
    // answers with this error.
    EXPECT_EQ(ask_file_manager_to_show(address_, "file:///x", 2000ms).error(),
              "org.freedesktop.DBus.Error.ServiceUnknown");

    // Then the reveal falls back to xdg-open with the folder holding the item.
    test::write_bytes(dir_ / "bin" / "xdg-open", "#!/bin/sh\necho \"$@\" > '" + (dir_ / "opened").string() + "'\n");
    fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
    // The script's folder comes first, so it hides an installed xdg-open.
    test::ScopedVariable path("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin");
    test::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", address_);
    test::write_bytes(dir_ / "Downloads" / "Kit.zip", "zip");
    const Result<std::string> shown = reveal_in_file_manager_now(dir_ / "Downloads" / "Kit.zip");
    ASSERT_TRUE(shown.ok()) << shown.error();
    EXPECT_EQ(shown.value(), "xdg-open");
    // The script wrote down its arguments: the folder alone, without Kit.zip, and the newline that
    // echo adds.
    EXPECT_EQ(test::read_file(dir_ / "opened"), (dir_ / "Downloads").string() + "\n");
}

TEST_F(SessionBusTest, AFileManagerOnTheBusIsAskedToShowTheItem) {
    // A file manager with a single method. It appends each call to the record as method, URIs and
    // the startup id in brackets. The ".ready" file is written only when the bus has granted the
    // name, since a call made earlier would get an error reply.
    const char* script = R"(
import sys
from gi.repository import Gio, GLib
address, record = sys.argv[1], sys.argv[2]
flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
node = Gio.DBusNodeInfo.new_for_xml(
    '<node><interface name="org.freedesktop.FileManager1"><method name="ShowItems">'
    '<arg type="as" direction="in"/><arg type="s" direction="in"/></method></interface></node>')
def called(connection, sender, path, interface, method, parameters, invocation):
    uris, startup = parameters.unpack()
    with open(record, 'a') as out:
        out.write(method + ' ' + ' '.join(uris) + ' [' + startup + ']\n')
    invocation.return_value(None)
bus.register_object('/org/freedesktop/FileManager1', node.interfaces[0], called, None, None)
def owned(*_):
    open(record + '.ready', 'w').close()
Gio.bus_own_name_on_connection(bus, 'org.freedesktop.FileManager1', Gio.BusNameOwnerFlags.NONE, owned, None)
GLib.MainLoop().run()
)";
    std::ofstream(dir_ / "file_manager.py") << script;
    // The system's Python, where python3-gi lives (not one that a user's PATH may put first).
    if (std::system("/usr/bin/python3 -c 'from gi.repository import Gio' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-gi is not installed";
    }
    const fs::path record = dir_ / "shown";
    // A local, so it is stopped before the fixture stops the daemon it is connected to.
    Started file_manager({"/usr/bin/python3", (dir_ / "file_manager.py").string(), address_, record.string()});
    ASSERT_TRUE(wait_for_file(record.string() + ".ready"));

    const std::string uri = file_uri(dir_ / "Downloads" / "Boom Kit.zip");
    EXPECT_TRUE(ask_file_manager_to_show(address_, uri, 2000ms).ok());
    // The space in the name arrives as %20, and the empty brackets show an empty startup id.
    EXPECT_EQ(test::read_file(record), "ShowItems " + uri + " []\n");

    // The whole reveal stops there: xdg-open is not started.
    test::write_bytes(dir_ / "bin" / "xdg-open", "#!/bin/sh\ntouch '" + (dir_ / "opened").string() + "'\n");
    fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
    test::ScopedVariable path("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin");
    test::ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", address_);
    const Result<std::string> shown = reveal_in_file_manager_now(dir_ / "Downloads" / "Boom Kit.zip");
    ASSERT_TRUE(shown.ok()) << shown.error();
    EXPECT_EQ(shown.value(), "file manager");
    // The script would have created this file, so its absence shows that xdg-open did not run.
    EXPECT_FALSE(fs::exists(dir_ / "opened"));
}

}  // namespace
}  // namespace tessaloom::platform
