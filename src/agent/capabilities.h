#pragma once
// The agent capabilities manifest served at GET /api/agent/capabilities: a fixed document built
// into the program (skills, the engine routes an assistant may call as tools, hook points,
// resource names and the sources the adapters mirror). Nothing in it is computed.
#include <string_view>

#include "base/json.h"

namespace tessaloom::agent {

// The stored pretty-printed text.
std::string_view capabilities_document_text();
// The document parsed with its key order kept.
Json capabilities_document();

}  // namespace tessaloom::agent
