/*
 * Locates the descriptor of a request's TCP connection and tells whether the other end has gone.
 * find_connection_socket walks the process's open descriptors and hands each number to
 * socket_matches, which compares both ends, rendered as text by describe, with the request's
 * addresses and ports. The descriptor it returns suits connection_peer_closed, where the -1 of a
 * failed search reads as not closed.
 */
#include "server/connection_peer.h"

#include <dirent.h>
#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace tessaloom {

namespace {

// The numeric host and port of an address, in the form the HTTP server reports them.
bool describe(const sockaddr_storage& address, socklen_t length, std::string& host, int& port) {
    char host_text[NI_MAXHOST];
    char port_text[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host_text, sizeof(host_text), port_text,
                    sizeof(port_text), NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return false;
    }
    host = host_text;
    port = std::atoi(port_text);
    return true;
}

// Non-sockets drop out at fstat, and listening or unconnected sockets at getpeername, which fails
// without a peer. Both ends are compared because connections accepted on one port can share the
// local end.
bool socket_matches(int fd, const httplib::Request& request) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    sockaddr_storage local{};
    sockaddr_storage remote{};
    socklen_t local_length = sizeof(local);
    socklen_t remote_length = sizeof(remote);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0) return false;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_length) != 0) return false;
    std::string local_host;
    std::string remote_host;
    int local_port = -1;
    int remote_port = -1;
    if (!describe(local, local_length, local_host, local_port)) return false;
    if (!describe(remote, remote_length, remote_host, remote_port)) return false;
    return local_port == request.local_port && remote_port == request.remote_port &&
           local_host == request.local_addr && remote_host == request.remote_addr;
}

}  // namespace

int find_connection_socket(const httplib::Request& request) {
    if (request.remote_port <= 0 || request.local_port <= 0) return -1;
    // A connected TCP socket is the only one with this pair of ends, so the match is unique.
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    int found = -1;
    const int listing = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        // The entries "." and ".." hold no number, so strtol leaves end at the start and they are
        // skipped. The descriptor that opendir itself holds is listed too and is passed over.
        if (end == entry->d_name || *end != '\0' || fd == listing) continue;
        if (socket_matches(static_cast<int>(fd), request)) {
            found = static_cast<int>(fd);
            break;
        }
    }
    closedir(folder);
    return found;
}

bool connection_peer_closed(int socket) {
    if (socket < 0) return false;
    pollfd watch{socket, POLLIN | POLLRDHUP, 0};
    if (poll(&watch, 1, 0) < 0) return false;
    // Tested before POLLIN because a peer can close with unread bytes still queued: recv would
    // then return a byte and the close would go unseen.
    if (watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
    if (watch.revents & POLLIN) {
        // Readable: either more request bytes (the peer is there) or the end of the stream.
        char byte;
        // Peeking leaves the byte for the server's own read. EAGAIN, EWOULDBLOCK and EINTR say
        // nothing about the peer, so they fall through to false.
        auto n = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
    }
    return false;
}

}  // namespace tessaloom
