#pragma once
// Route handlers of /api/handoff/ (send, pending, all, accept, dismiss, suites, launch). Every
// reply is HTTP 200 with a JSON object; an operation's failure travels as
// {"status":"error","message":text}. Bodies and queries that do not fit their record are refused
// by the router before a handler runs, so the manifest is never touched by them.
//
// Threads: any engine worker; the hand-off manager takes its own lock.
#include <optional>
#include <string>

#include "handoff/handoff_records.h"
#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

// Body of POST /api/handoff/accept and /dismiss.
struct HandoffIdPayload {
    std::string id;
    static auto fields() {
        using Self = HandoffIdPayload;
        return records::record<Self>("HandoffIdPayload", records::field("id", &Self::id));
    }
};

// Body of POST /api/handoff/launch.
struct HandoffLaunchPayload {
    std::string suite_id;
    static auto fields() {
        using Self = HandoffLaunchPayload;
        return records::record<Self>("HandoffLaunchPayload", records::field("suite_id", &Self::suite_id));
    }
};

// Query of GET /api/handoff/pending; absent means this application, "Tessaloom".
struct HandoffPendingQuery {
    std::optional<std::string> target_suite;
    static auto fields() {
        using Self = HandoffPendingQuery;
        return records::record<Self>("HandoffPendingQuery", records::optional_field("target_suite", &Self::target_suite));
    }
};

// {"status":"success","handoff":record as stored}
HttpReply handoff_send_handler(AppState& state, const HandoffPayload& payload);
// {"status":"success","pending":[…],"count":n}
HttpReply handoff_pending_handler(AppState& state, const HandoffPendingQuery& query);
// {"status":"success","handoffs":[…]}
HttpReply handoff_all_handler(AppState& state);
// {"status":"success","accepted":record}
HttpReply handoff_accept_handler(AppState& state, const HandoffIdPayload& payload);
// {"status":"success"}
HttpReply handoff_dismiss_handler(AppState& state, const HandoffIdPayload& payload);
// {"status":"success","suites":[five SuiteInfo]}
HttpReply handoff_suites_handler(AppState& state);
// {"status":"success"|"error","message":text}
HttpReply handoff_launch_handler(AppState& state, const HandoffLaunchPayload& payload);

}  // namespace tessaloom
