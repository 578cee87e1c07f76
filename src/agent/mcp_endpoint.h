#pragma once
// The agent endpoint: JSON-RPC 2.0 messages of the Model Context Protocol, one message per
// request, nothing kept between them.
//
// What a real protocol client needs and gets: "initialize" (protocol version 2024-11-05, a
// tools capability), "ping", "tools/list" (five tools, each with an object input schema) and
// "tools/call". Two tools act (listing the library's sounds, writing the ledger into the notes
// vault); the other three are acknowledged with "Executed <name>" and flagged isError, so an
// assistant never takes them for done. Every other method answers -32601. A message without an
// "id" member is a notification and gets no JSON-RPC reply at all.
//
// Threads: any engine worker; no state, no lock.
#include <optional>

#include "base/json.h"

namespace tessaloom {

class DatabaseManager;

namespace agent {

inline constexpr const char* protocol_version = "2024-11-05";

// The reply envelope for `message`, or nothing for a notification. `database` may be null (no
// library: empty sound lists).
std::optional<Json> answer_mcp_message(const Json& message, const DatabaseManager* database);

}  // namespace agent
}  // namespace tessaloom
