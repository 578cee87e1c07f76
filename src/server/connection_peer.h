#pragma once
// The socket of the connection a request arrived on, and whether its peer has gone.
//
// A long-lived reply (the MIDI event stream) holds a worker until it ends. Writing into a
// connection that the peer closed still succeeds the first time (the bytes only bounce back as a
// reset), so a stream that waited for a failed write would keep its worker one keep-alive period
// too long; asking the socket finds the closed peer at once.
//
// Threads: call from the worker that serves the request; the socket stays open while the
// request's reply is being written.
#include <string>

namespace httplib {
struct Request;
}

namespace tessaloom {

// The descriptor of the connected socket whose two ends are the request's local and remote
// address and port; -1 when none is found.
int find_connection_socket(const httplib::Request& request);

// True when the peer of `socket` closed or reset the connection (a negative socket: false).
// Never blocks and never consumes bytes.
bool connection_peer_closed(int socket);

}  // namespace tessaloom
