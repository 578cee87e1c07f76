/*
 * Shows a file or folder in the desktop's file manager. The first route speaks D-Bus directly over
 * a Unix socket: BusConnection moves bytes under one deadline, Marshaller builds the calls, and
 * next_message and read_reply_header take the answers apart. If there is no bus or the request
 * fails, the second route runs xdg-open on the containing folder. The functions ending in _now
 * block until there is an answer, while reveal_in_file_manager runs the same work on a detached
 * thread and drops the result.
 */
#include "platform/reveal.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace tessaloom::platform {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One budget for the whole exchange: connecting, login and both replies together.
constexpr auto file_manager_timeout = std::chrono::milliseconds(2000);

// ---- Deadline-bound socket I/O ----

class BusConnection {
public:
    // The deadline is a fixed point in time, so many short waits cannot add up to more than the
    // caller allowed.
    explicit BusConnection(Clock::time_point deadline) : deadline_(deadline) {}
    ~BusConnection() {
        if (socket_ >= 0) ::close(socket_);
    }
    // A copy would close the same descriptor a second time.
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    Result<Done> connect_to(std::string_view address);
    Result<Done> send_all(std::string_view bytes);
    // Appends at least one byte to the buffer, or fails.
    Result<Done> receive_more();

    // Bytes received but not yet used. It may hold part of a message or several at once, so
    // readers remove just what they have consumed.
    std::string buffer;

private:
    // Clamped to 0 because a negative timeout makes poll wait without limit. At 0, poll still
    // reports a socket that is ready already.
    int remaining_ms() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }
    Result<Done> wait_for(short events);
    Result<Done> connect_socket(const std::string& path, bool abstract);

    Clock::time_point deadline_;
    int socket_ = -1;
};

// Undoes the escaping of D-Bus address values: "/tmp/my%20bus" becomes "/tmp/my bus". A "%" with
// fewer than two characters after it is kept.
std::string unescape_address_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string hex(value.substr(i + 1, 2));
            char* end = nullptr;
            const long byte = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out.push_back(static_cast<char>(byte));
                i += 2;
                continue;
            }
        }
        out.push_back(value[i]);
    }
    return out;
}

// An interrupted poll is repeated with the time still left. A socket in error also counts as
// ready, and the caller's next operation on it then reports the reason.
Result<Done> BusConnection::wait_for(short events) {
    pollfd entry{socket_, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, remaining_ms());
        if (ready > 0) return Done{};
        if (ready == 0) return fail("the session bus did not answer in time");
        if (errno != EINTR) return fail(std::string("poll: ") + std::strerror(errno));
    }
}

Result<Done> BusConnection::connect_socket(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    // On Linux sun_path has 108 bytes. The strict bound leaves room for a path's terminating zero,
    // so 107 bytes is the longest path.
    if (path.size() + offset >= sizeof(address.sun_path)) return fail("bus address too long");
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    // An abstract name starts with a zero byte and its exact length is part of the name, so no
    // terminator is counted. "/run/user/1000/bus" gives 2 + 18 + 1 = 21, and the abstract name
    // "/tmp/dbus-x" gives 2 + 1 + 11 = 14.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    // Non-blocking, so that the waiting happens in wait_for, where the deadline applies.
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), length) == 0) return Done{};
    if (errno != EINPROGRESS && errno != EAGAIN) {
        std::string reason = std::string("connect: ") + std::strerror(errno);
        ::close(socket_);
        socket_ = -1;
        return fail(std::move(reason));
    }
    if (Result<Done> done = wait_for(POLLOUT); !done) return done;
    // Being writable does not prove that the connection succeeded; the socket's pending error
    // tells how the attempt ended.
    int error = 0;
    socklen_t size = sizeof(error);
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        return fail(std::string("connect: ") + std::strerror(error != 0 ? error : errno));
    }
    return Done{};
}

// Tries the entries of a bus address from left to right until one connects, all under the same
// deadline, and otherwise fails with the reason of the last attempt. In
// "tcp:host=a;unix:path=/run/bus,guid=1" the first entry is passed over and the second gives the
// path /run/bus.
Result<Done> BusConnection::connect_to(std::string_view address) {
    std::string last_failure = "no usable session bus address";
    while (!address.empty()) {
        const std::size_t end = address.find(';');
        const std::string_view entry = address.substr(0, end);
        address = end == std::string_view::npos ? std::string_view() : address.substr(end + 1);
        if (entry.substr(0, 5) != "unix:") continue;
        std::string_view keys = entry.substr(5);
        std::optional<std::string> path;
        bool abstract = false;
        // Keys other than path and abstract, such as guid, are ignored.
        while (!keys.empty()) {
            const std::size_t comma = keys.find(',');
            const std::string_view pair = keys.substr(0, comma);
            keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
            if (pair.substr(0, 5) == "path=") {
                path = unescape_address_value(pair.substr(5));
            } else if (pair.substr(0, 9) == "abstract=") {
                path = unescape_address_value(pair.substr(9));
                abstract = true;
            }
        }
        if (!path) continue;
        Result<Done> connected = connect_socket(*path, abstract);
        if (connected) return Done{};
        last_failure = connected.error();
        // connect_socket can fail with the socket still open. Closing it here keeps the next entry
        // from overwriting the descriptor and leaking it.
        if (socket_ >= 0) {
            ::close(socket_);
            socket_ = -1;
        }
    }
    return fail(last_failure);
}

Result<Done> BusConnection::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a connection closed by the bus into an EPIPE error; without it,
        // SIGPIPE would by default end the whole process.
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // The socket may take just a part, so the loop goes on with what is left.
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Result<Done> done = wait_for(POLLOUT); !done) return done;
            continue;
        }
        return fail(std::string("send: ") + std::strerror(errno));
    }
    return Done{};
}

Result<Done> BusConnection::receive_more() {
    char chunk[4096];
    for (;;) {
        // Reads first and waits only when nothing is there, so data that has already arrived costs
        // no poll.
        const ssize_t received = ::recv(socket_, chunk, sizeof(chunk), 0);
        if (received > 0) {
            buffer.append(chunk, static_cast<std::size_t>(received));
            return Done{};
        }
        if (received == 0) return fail("the session bus closed the connection");
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(std::string("recv: ") + std::strerror(errno));
        if (Result<Done> done = wait_for(POLLIN); !done) return done;
    }
}

// ---- D-Bus messages (little-endian, version 1) ----

enum MessageType : std::uint8_t { method_call = 1, method_return = 2, error_reply = 3 };
// Field codes as they appear on the wire. The values are fixed by the protocol and must not be
// renumbered.
enum HeaderField : std::uint8_t {
    field_path = 1,
    field_interface = 2,
    field_member = 3,
    field_error_name = 4,
    field_reply_serial = 5,
    field_destination = 6,
    field_signature = 8,
};

// Builds D-Bus data in memory. Alignment is counted from the start of bytes, so a separately built
// body keeps its padding right only if it is placed at a multiple of 8.
class Marshaller {
public:
    void align(std::size_t boundary) {
        while (bytes.size() % boundary != 0) bytes.push_back('\0');
    }
    void byte(std::uint8_t value) { bytes.push_back(static_cast<char>(value)); }
    // Writes the lowest byte first, whatever the machine's own order, to agree with the 'l' mark
    // in the message header: 1 becomes 01 00 00 00.
    void uint32(std::uint32_t value) {
        align(4);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    // Fills in a length that was reserved earlier, once it is known. The four bytes must exist
    // already.
    void patch_uint32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    void text(std::string_view value) {  // 's' and 'o'
        // The length leaves out the closing zero: "Hello" is written as 5, its five letters and a
        // zero, ten bytes in all.
        uint32(static_cast<std::uint32_t>(value.size()));
        bytes.append(value);
        bytes.push_back('\0');
    }
    void signature(std::string_view value) {  // 'g'
        // A signature has a one-byte length and no alignment, unlike text, so it can hold at most
        // 255 characters.
        byte(static_cast<std::uint8_t>(value.size()));
        bytes.append(value);
        bytes.push_back('\0');
    }

    std::string bytes;
};

// The views do not own their text, so it must outlive the call. The body must be marshalled
// already, in the types that signature names.
struct Call {
    std::string_view destination;
    std::string_view path;
    std::string_view interface;
    std::string_view member;
    std::string_view signature;
    std::string body;
};

// Lays out a message as a 16-byte fixed part, the header fields, padding to a multiple of 8, and
// the body. Serial numbers must differ within a connection, since replies are matched by them.
std::string marshal_call(std::uint32_t serial, const Call& call) {
    Marshaller message;
    message.byte('l');
    message.byte(method_call);
    message.byte(0);  // flags: a reply is wanted; the service may be started for it
    message.byte(1);  // protocol version
    message.uint32(static_cast<std::uint32_t>(call.body.size()));
    message.uint32(serial);
    // The length of the fields is unknown until they are written, so a zero holds its place at
    // offset 12.
    const std::size_t length_at = message.bytes.size();
    message.uint32(0);
    const std::size_t fields_start = message.bytes.size();
    auto field = [&](HeaderField code, char type, std::string_view value) {
        // Each field starts at a multiple of 8. The path "/org/freedesktop/DBus" takes bytes 16 to
        // 45, so the next field begins at 48.
        message.align(8);
        message.byte(code);
        message.signature(std::string_view(&type, 1));
        if (type == 'g') {
            message.signature(value);
        } else {
            message.text(value);
        }
    };
    field(field_path, 'o', call.path);
    field(field_interface, 's', call.interface);
    field(field_member, 's', call.member);
    field(field_destination, 's', call.destination);
    // A call without arguments has no signature field, to go with its empty body.
    if (!call.signature.empty()) field(field_signature, 'g', call.signature);
    // Must come before the final padding, which the protocol does not count in this length.
    message.patch_uint32(length_at, static_cast<std::uint32_t>(message.bytes.size() - fields_start));
    message.align(8);
    return message.bytes + call.body;
}

std::string show_items_body(const std::string& uri) {
    Marshaller body;
    body.uint32(0);  // byte length of the array of URIs
    const std::size_t array_start = body.bytes.size();
    body.text(uri);
    body.patch_uint32(0, static_cast<std::uint32_t>(body.bytes.size() - array_start));
    body.text("");  // startup id: none
    return body.bytes;
}

struct Reply {
    std::uint8_t type = 0;
    // Stays empty for messages that answer no call, such as signals.
    std::optional<std::uint32_t> reply_serial;
    std::string error_name;
};

// Reads D-Bus values from a view that must outlive it. The reading methods check the bounds and
// give nothing when the data ends too early.
class Unmarshaller {
public:
    Unmarshaller(std::string_view bytes, bool little_endian) : bytes_(bytes), little_(little_endian) {}
    bool align(std::size_t boundary) {
        // Rounds up to the next multiple: position 13 with boundary 4 becomes 16. The position
        // moves even when the result lies past the end.
        position = (position + boundary - 1) / boundary * boundary;
        return position <= bytes_.size();
    }
    std::optional<std::uint8_t> byte() {
        if (position >= bytes_.size()) return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[position++]);
    }
    std::optional<std::uint32_t> uint32() {
        if (!align(4) || position + 4 > bytes_.size()) return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto part = static_cast<std::uint8_t>(bytes_[position + i]);
            // In little-endian order the first byte is shifted by 0, in big-endian order by 24.
            value |= static_cast<std::uint32_t>(part) << (little_ ? 8 * i : 8 * (3 - i));
        }
        position += 4;
        return value;
    }
    std::optional<std::string> text() {
        const std::optional<std::uint32_t> size = uint32();
        // The extra 1 is the closing zero, which must be present but is not part of the value.
        if (!size || position + *size + 1 > bytes_.size()) return std::nullopt;
        std::string value(bytes_.substr(position, *size));
        position += *size + 1;
        return value;
    }
    std::optional<std::string> signature() {
        const std::optional<std::uint8_t> size = byte();
        if (!size || position + *size + 1 > bytes_.size()) return std::nullopt;
        std::string value(bytes_.substr(position, *size));
        position += *size + 1;
        return value;
    }

    // Open to callers, so that they can jump to the fixed offsets of the message header.
    std::size_t position = 0;

private:
    std::string_view bytes_;
    bool little_;
};

// Takes one whole message off the front of the buffer; nothing while it is incomplete.
std::optional<std::string> next_message(std::string& buffer, bool& malformed) {
    // Tells the two empty results apart: false means that more bytes are needed, true that the
    // stream cannot be read any further.
    malformed = false;
    // The fixed part is 16 bytes long, so both lengths read below are sure to be present.
    if (buffer.size() < 16) return std::nullopt;
    if (buffer[0] != 'l' && buffer[0] != 'B') {
        malformed = true;
        return std::nullopt;
    }
    // The sender picks the byte order of each message and names it in the first byte.
    Unmarshaller fixed(buffer, buffer[0] == 'l');
    fixed.position = 4;
    const std::uint64_t body_length = *fixed.uint32();
    fixed.position = 12;
    const std::uint64_t fields_length = *fixed.uint32();
    // The fields are padded to a multiple of 8 before the body. With 61 bytes of fields, 77 is
    // rounded up to 80, and a body of 25 bytes makes 105 in total.
    const std::uint64_t header_length = (16 + fields_length + 7) / 8 * 8;
    // Added in 64 bits, because two 32-bit lengths could wrap around and slip under the limit.
    const std::uint64_t total = header_length + body_length;
    if (total > (1u << 27)) {  // the protocol's own limit
        malformed = true;
        return std::nullopt;
    }
    if (buffer.size() < total) return std::nullopt;
    std::string message = buffer.substr(0, total);
    buffer.erase(0, total);
    return message;
}

// Reads the type and the header fields that matter here, and leaves the body alone. It needs a
// complete message as next_message returns it, since the fixed offsets are read without a check.
std::optional<Reply> read_reply_header(std::string_view message) {
    Unmarshaller reader(message, message[0] == 'l');
    Reply reply;
    reader.position = 1;
    reply.type = *reader.byte();
    reader.position = 12;
    const std::uint32_t fields_length = *reader.uint32();
    const std::size_t fields_end = 16 + fields_length;
    while (reader.position < fields_end) {
        // The padding may lead up to or past the end of the fields, which means that there is no
        // further field.
        if (!reader.align(8) || reader.position >= fields_end) break;
        const std::optional<std::uint8_t> code = reader.byte();
        const std::optional<std::string> type = reader.signature();
        // A header field carries a single value whose type is one character here; container types
        // end the reading.
        if (!code || !type || type->size() != 1) return std::nullopt;
        switch ((*type)[0]) {
            case 'u':
            case 'i':
            case 'b': {
                // Values of unneeded fields are still read, because that is what moves the
                // position to the next field.
                const std::optional<std::uint32_t> value = reader.uint32();
                if (!value) return std::nullopt;
                if (*code == field_reply_serial) reply.reply_serial = *value;
                break;
            }
            case 's':
            case 'o': {
                const std::optional<std::string> value = reader.text();
                if (!value) return std::nullopt;
                if (*code == field_error_name) reply.error_name = *value;
                break;
            }
            case 'g':
                if (!reader.signature()) return std::nullopt;
                break;
            default: return std::nullopt;
        }
    }
    return reply;
}

// Two lowercase digits per byte. The unsigned type matters: a negative char would give a negative
// index after the shift.
std::string hex_of(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0F]);
    }
    return out;
}

// The test for a regular file is needed because folders usually carry the execute permission too.
// stat follows links, so a link to a program counts.
bool is_executable_file(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// How long the reveal waits for xdg-open to say whether it could open the folder. xdg-open hands
// the folder to the desktop's file manager and ends within moments; one that runs a program in
// the foreground instead is showing the folder, and is left to run (and reaped) on its own.
constexpr auto xdg_open_answer_time = std::chrono::milliseconds(5000);

std::string xdg_open_exit_text(int status) {
    // xdg-open's documented exit statuses.
    const char* meaning = status == 1   ? " (it refused its arguments)"
                          : status == 2 ? " (the folder does not exist)"
                          : status == 3 ? " (no program was found to open it)"
                          : status == 4 ? " (opening it failed)"
                                        : "";
    return "xdg-open ended with status " + std::to_string(status) + meaning;
}

// Starts xdg-open with `folder` and waits for its answer: fails with why the folder was not
// opened.
Result<Done> open_folder_with_xdg_open(const fs::path& folder) {
    const std::optional<fs::path> program = find_on_path("xdg-open");
    if (!program) return fail("xdg-open is not installed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The engine's sockets and files are no business of a file manager that xdg-open may start
    // and that may outlive the engine (it would keep the engine's port from being bound again).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Named copies, because the argument list points into folder_text until the child has been
    // started.
    const std::string program_text = program->string();
    const std::string folder_text = folder.string();
    char* arguments[] = {const_cast<char*>("xdg-open"), const_cast<char*>(folder_text.c_str()), nullptr};
    pid_t child = 0;
    const int started = ::posix_spawn(&child, program_text.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (started != 0) return fail("xdg-open could not be started: " + std::string(std::strerror(started)));

    const auto deadline = Clock::now() + xdg_open_answer_time;
    int status = 0;
    for (;;) {
        // Asks without blocking every 10 ms, so that the wait can end at the deadline while
        // xdg-open is still running.
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) return Done{};  // already reaped elsewhere: nothing to tell
        if (Clock::now() >= deadline) {
            try {
                std::thread([child] {
                    int ignored = 0;
                    while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
                    }
                }).detach();
            } catch (const std::system_error&) {
                // No thread to spare: the child stays a zombie until the engine ends.
            }
            return Done{};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Done{};
    if (WIFEXITED(status)) return fail(xdg_open_exit_text(WEXITSTATUS(status)));
    return fail("xdg-open was ended by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace

std::string file_uri(const fs::path& absolute_path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolute_path.string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(digits[c >> 4]);
            uri.push_back(digits[c & 0x0F]);
        }
    }
    return uri;
}

// An address from the environment wins, and an empty variable counts as unset. Otherwise the usual
// socket named bus in the runtime folder is used, provided that it exists and is a socket.
std::optional<std::string> session_bus_address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        return std::string(address);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return std::nullopt;
    const fs::path socket = fs::path(runtime) / "bus";
    std::error_code error;
    if (!fs::is_socket(socket, error)) return std::nullopt;
    return "unix:path=" + socket.string();
}

// Carries out one short bus session: log in, register with Hello, ask for ShowItems and wait for
// its reply. The connection is closed on every return by the destructor of bus.
Result<Done> ask_file_manager_to_show(std::string_view address, const std::string& uri,
                                      std::chrono::milliseconds timeout) {
    BusConnection bus(Clock::now() + timeout);
    if (Result<Done> done = bus.connect_to(address); !done) return done;

    // Authenticate as this process's user (the bus checks the socket's peer credentials).
    const std::string login = std::string(1, '\0') + "AUTH EXTERNAL " + hex_of(std::to_string(::geteuid())) + "\r\n";
    if (Result<Done> done = bus.send_all(login); !done) return done;
    std::size_t line_end = std::string::npos;
    while ((line_end = bus.buffer.find("\r\n")) == std::string::npos) {
        // Bounds the buffer in case the other side keeps sending without ever ending the line.
        if (bus.buffer.size() > 4096) return fail("the session bus sent no login answer");
        if (Result<Done> done = bus.receive_more(); !done) return done;
    }
    if (bus.buffer.compare(0, 3, "OK ") != 0) {
        return fail("the session bus refused the login: " + bus.buffer.substr(0, line_end));
    }
    // Removes just the login line, so that the message reader starts at a message boundary.
    bus.buffer.erase(0, line_end + 2);

    constexpr std::uint32_t hello_serial = 1;
    constexpr std::uint32_t show_serial = 2;
    // The bus requires Hello as the first call on a connection, so it must stay ahead of ShowItems
    // in the bytes sent below.
    const Call hello{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", "", ""};
    const Call show{"org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                    "ShowItems", "ass", show_items_body(uri)};
    // Everything goes out in one piece without waiting for the answer to Hello, which saves a
    // round trip; the stream keeps the order.
    if (Result<Done> sent =
            bus.send_all("BEGIN\r\n" + marshal_call(hello_serial, hello) + marshal_call(show_serial, show));
        !sent) {
        return sent;
    }
    for (;;) {
        bool malformed = false;
        std::optional<std::string> message = next_message(bus.buffer, malformed);
        if (malformed) return fail("the session bus sent a message this client cannot read");
        if (!message) {
            if (Result<Done> done = bus.receive_more(); !done) return done;
            continue;
        }
        const std::optional<Reply> reply = read_reply_header(*message);
        if (!reply) return fail("the session bus sent a message this client cannot read");
        if (reply->type != method_return && reply->type != error_reply) continue;  // signals
        // Replies are matched by the serial of the call they answer; a reply with no serial or a
        // foreign one is passed over.
        if (reply->reply_serial != show_serial && reply->reply_serial != hello_serial) continue;
        // An error to either call ends the attempt, since ShowItems cannot succeed without Hello.
        // A good reply to Hello just lets the loop go on.
        if (reply->type == error_reply) {
            return fail(reply->error_name.empty() ? std::string("error reply") : reply->error_name);
        }
        if (reply->reply_serial == show_serial) return Done{};
    }
}

// Looks through PATH in order and returns the first executable regular file. The fallback list
// applies when PATH is unset; a PATH that is set but empty finds nothing.
std::optional<fs::path> find_on_path(std::string_view program) {
    const char* value = std::getenv("PATH");
    std::string_view folders = value != nullptr ? value : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t end = folders.find(':');
        const fs::path folder(std::string(folders.substr(0, end)));
        folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
        // Empty and relative entries would name the working folder: never run programs from there.
        if (!folder.is_absolute()) continue;
        const fs::path candidate = folder / std::string(program);
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

// Tries the file manager over the bus and then xdg-open, and returns which of the two worked. When
// both fail, the message gives both reasons. It may block for about seven seconds, 2000 ms for the
// bus and 5000 ms for xdg-open, so it does not belong on a thread that must stay responsive.
Result<std::string> reveal_in_file_manager_now(const fs::path& item) {
    std::error_code error;
    // The file manager is another process with its own working folder, so a relative path would
    // mean nothing to it.
    fs::path absolute = fs::absolute(item, error);
    if (error) absolute = item;
    std::string file_manager_failure = "there is no session bus";
    if (const std::optional<std::string> address = session_bus_address()) {
        const Result<Done> shown = ask_file_manager_to_show(*address, file_uri(absolute), file_manager_timeout);
        if (shown) return std::string("file manager");
        file_manager_failure = "no file manager showed it (" + shown.error() + ")";
    }
    // xdg-open can open a folder but not select an item in it, so it gets the folder around the
    // item.
    fs::path folder = absolute.parent_path();
    if (folder.empty()) folder = "/";
    const Result<Done> opened = open_folder_with_xdg_open(folder);
    if (opened) return std::string("xdg-open");
    return fail(file_manager_failure + ", and " + opened.error());
}

void reveal_in_file_manager(const fs::path& item) {
    try {
        // The thread copies the path, because the caller's reference may be gone before the work
        // starts.
        std::thread([item] { (void)reveal_in_file_manager_now(item); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the reveal is a courtesy, the download has succeeded.
    }
}

Result<std::string> reveal_path_now(const fs::path& path) {
    std::error_code error;
    // Resolves links, so that the type test and the name test below look at the real target. This
    // fails for a path that does not exist, which is then used as given.
    fs::path resolved = fs::canonical(path, error);
    if (error) resolved = path;
    // A folder without an extension is opened itself; a file, or a folder such as "Trip.bundle",
    // is shown inside its parent. A leading dot alone is no extension, so ".config" is opened.
    if (fs::is_directory(resolved, error) && !resolved.filename().has_extension()) {
        const Result<Done> opened = open_folder_with_xdg_open(resolved);
        if (opened) return std::string("opened folder");
        return fail(opened.error());
    }
    return reveal_in_file_manager_now(resolved);
}

}  // namespace tessaloom::platform
