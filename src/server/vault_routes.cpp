/*
 * Describes the default notes vault and syncs the database into a vault folder. A sync settles the
 * folder first, passes it with the database to sync_vault, then turns the outcome into a JSON
 * reply.
 */
#include "server/vault_routes.h"

#include "db/database_manager.h"
#include "obsidian_vault/vault_notes.h"
#include "obsidian_vault/vault_sync.h"
#include "output_path.h"
#include "unicode_text.h"

namespace tessaloom {

HttpReply vault_info_handler() {
    const obsidian_vault::ObsidianVaultManager manager(obsidian_vault::ObsidianVaultManager::default_vault_path());
    Json body = Json::object();
    body["status"] = "ok";
    body["vault_path"] = manager.get_vault_path();
    body["is_default"] = true;
    return HttpReply::json(body);
}

HttpReply vault_sync_handler(AppState& state, const VaultSyncRequest& request) {
    std::filesystem::path vault = obsidian_vault::ObsidianVaultManager::default_vault_path();
    if (request.vault_path) {
        // A path that cannot be resolved ends the request before anything is synced; it does not
        // fall back to the default folder.
        Result<std::filesystem::path> given = absolute_output_path(*request.vault_path);
        if (!given.ok()) return HttpReply::json(Json{{"status", "error"}, {"detail", given.error()}});
        vault = std::move(given.value());
    }
    const obsidian_vault::VaultSyncOutcome outcome = obsidian_vault::sync_vault(state.database.get(), vault);

    Json body = Json::object();
    // The ledger result alone decides between the two replies, and must be checked before its
    // value is read below. On failure the kit and sound counts are left out.
    if (!outcome.ledger.ok()) {
        body["status"] = "error";
        body["detail"] = outcome.ledger.error();
        return HttpReply::json(body);
    }
    body["status"] = "ok";
    body["vault_path"] = outcome.vault_path;
    // File names on Linux may hold arbitrary bytes, but JSON text must be valid UTF-8.
    body["ledger_file"] = unicode::to_valid_utf8(outcome.ledger.value().string());
    body["kits_synced"] = outcome.kits_synced;
    body["sounds_cataloged"] = outcome.sounds_cataloged;
    body["message"] = "Successfully synchronized " + std::to_string(outcome.kits_synced) +
                      " kits and sound ledger to Obsidian vault";
    return HttpReply::json(body);
}

}  // namespace tessaloom
