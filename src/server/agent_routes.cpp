/*
 * Wraps the agent layer's answers as HTTP replies, lending it the database as a plain pointer
 * while the shared state keeps ownership.
 */
#include "server/agent_routes.h"

#include "agent/capabilities.h"
#include "agent/mcp_endpoint.h"

namespace tessaloom {

HttpReply mcp_rpc_handler(AppState& state, const Json& message) {
    auto reply = agent::answer_mcp_message(message, state.database.get());
    if (!reply) {
        HttpReply accepted;
        accepted.status = 202;
        // No body follows, so no content type is announced.
        accepted.content_type.clear();
        return accepted;
    }
    return HttpReply::json(*reply);
}

HttpReply agent_capabilities() { return HttpReply::json(agent::capabilities_document()); }

}  // namespace tessaloom
