/*
 * Turns calls on the shared hand-off manager into JSON replies. A handler makes one manager call;
 * where that call can fail, its result is checked before the value is read, and a failure leaves
 * through error_reply. The other replies start from success(), to which the handler adds its own
 * fields. The three listing handlers have no failure branch, so an empty list is still a success.
 */
#include "server/handoff_routes.h"

#include "handoff/handoff_manager.h"

namespace tessaloom {

namespace {

HttpReply error_reply(const std::string& message) {
    Json body = Json::object();
    body["status"] = "error";
    body["message"] = message;
    return HttpReply::json(body);
}

Json success() {
    Json body = Json::object();
    body["status"] = "success";
    return body;
}

}  // namespace

HttpReply handoff_send_handler(AppState& state, const HandoffPayload& payload) {
    auto stored = state.handoff_manager->send(payload);
    if (!stored.ok()) return error_reply(stored.error());
    Json body = success();
    body["handoff"] = records::encode(stored.value());
    return HttpReply::json(body);
}

HttpReply handoff_pending_handler(AppState& state, const HandoffPendingQuery& query) {
    // Only a missing target_suite gets the default; one sent as an empty string is passed on
    // unchanged.
    const auto pending = state.handoff_manager->get_pending(query.target_suite.value_or("Tessaloom"));
    Json body = success();
    body["pending"] = records::encode(pending);
    // Counted on the list being sent, so the two fields agree even if the manager's records change
    // meanwhile.
    body["count"] = pending.size();
    return HttpReply::json(body);
}

HttpReply handoff_all_handler(AppState& state) {
    Json body = success();
    body["handoffs"] = records::encode(state.handoff_manager->get_all());
    return HttpReply::json(body);
}

HttpReply handoff_accept_handler(AppState& state, const HandoffIdPayload& payload) {
    auto accepted = state.handoff_manager->accept(payload.id);
    if (!accepted.ok()) return error_reply(accepted.error());
    Json body = success();
    body["accepted"] = records::encode(accepted.value());
    return HttpReply::json(body);
}

HttpReply handoff_dismiss_handler(AppState& state, const HandoffIdPayload& payload) {
    if (const Result<Done> dismissed = state.handoff_manager->dismiss(payload.id); !dismissed) {
        return error_reply(dismissed.error());
    }
    return HttpReply::json(success());
}

HttpReply handoff_suites_handler(AppState& state) {
    Json body = success();
    body["suites"] = records::encode(state.handoff_manager->detect_suites());
    return HttpReply::json(body);
}

HttpReply handoff_launch_handler(AppState& state, const HandoffLaunchPayload& payload) {
    auto launched = state.handoff_manager->launch_suite(payload.suite_id);
    if (!launched.ok()) return error_reply(launched.error());
    Json body = success();
    // Success and failure both carry `message` here, so a client has to look at `status` to tell
    // them apart.
    body["message"] = launched.value();
    return HttpReply::json(body);
}

}  // namespace tessaloom
