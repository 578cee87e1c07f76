#pragma once
// Route handlers of the agent interface: POST /api/mcp (JSON-RPC messages of the Model Context
// Protocol) and GET /api/agent/capabilities (the built-in capabilities manifest). Both sit behind
// the router's Host and Origin checks like every route: those are what keep a web page on
// another site (or a DNS-rebinding host name) away from the endpoint.
//
// Threads: any engine worker; no state.
#include "base/json.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

// 200 with the JSON-RPC reply envelope; 202 with an empty body for a notification (an object
// without "id").
HttpReply mcp_rpc_handler(AppState& state, const Json& message);
// 200 with the manifest, compact, in its stored key order.
HttpReply agent_capabilities();

}  // namespace tessaloom
