#pragma once
// Route handlers of the notes vault: GET /api/vault/info and POST /api/vault/sync. Replies are
// HTTP 200 JSON objects with "status" "ok"; only a ledger that cannot be written answers
// {"status":"error","detail":text}.
//
// Threads: any engine worker; a vault manager is made per request.
#include <optional>
#include <string>

#include "records/record_codec.h"
#include "server/app_state.h"
#include "server/http_reply.h"

namespace tessaloom {

// Body of POST /api/vault/sync. Absent or null: the default vault folder.
struct VaultSyncRequest {
    std::optional<std::string> vault_path;
    static auto fields() {
        using Self = VaultSyncRequest;
        return records::record<Self>("VaultSyncRequest", records::optional_field("vault_path", &Self::vault_path));
    }
};

// {"status":"ok","vault_path":default folder,"is_default":true}
HttpReply vault_info_handler();
// {"status":"ok","vault_path","ledger_file","kits_synced","sounds_cataloged","message"}
HttpReply vault_sync_handler(AppState& state, const VaultSyncRequest& request);

}  // namespace tessaloom
