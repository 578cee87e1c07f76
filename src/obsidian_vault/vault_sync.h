#pragma once
// A whole vault sync: the ledger from every library sound, then a sheet for each of the five
// most recent kits with that kit's own sounds. Shared by POST /api/vault/sync and the agent's
// vault tool. Database failures never fail a sync: they give empty lists. The exception is a
// database that stays busy: the sync then fails with library_busy_message before it writes
// anything (an empty ledger would replace the user's votes).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "obsidian_vault/vault_notes.h"
#include "result.h"

namespace tessaloom::obsidian_vault {

struct VaultSyncOutcome {
    std::string vault_path;
    Result<std::filesystem::path> ledger = fail("");
    std::uint64_t kits_synced = 0;
    std::uint64_t sounds_cataloged = 0;
};

// Every library sound for the ledger, banished ones included; empty when the database fails or
// there is none (null); library_busy_message when it stays busy.
Result<std::vector<SampleInfo>> ledger_sounds(const DatabaseManager* database);

VaultSyncOutcome sync_vault(const DatabaseManager* database, const std::filesystem::path& vault);

}  // namespace tessaloom::obsidian_vault
