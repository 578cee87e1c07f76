/*
 * Runs a sync as one straight sequence: read the sounds, write the ledger, then write a sheet for
 * each recent kit. Results gather in a VaultSyncOutcome, which holds the ledger's path or error
 * and the two counts. A ledger that cannot be saved does not stop the kit sheets.
 */
#include "obsidian_vault/vault_sync.h"

namespace tessaloom::obsidian_vault {

namespace {
constexpr const char* sheet_target_os = "3.10";
constexpr std::int32_t sheet_rating = 1;
}  // namespace

Result<std::vector<SampleInfo>> ledger_sounds(const DatabaseManager* database) {
    if (database == nullptr) return std::vector<SampleInfo>{};
    auto sounds = database->get_every_sound();
    if (!sounds.ok()) {
        // A ledger written from a library nobody could read would wipe the user's votes.
        if (is_library_busy(sounds.error())) return fail(sounds.error());
        return std::vector<SampleInfo>{};
    }
    return std::move(sounds.value());
}

VaultSyncOutcome sync_vault(const DatabaseManager* database, const std::filesystem::path& vault) {
    const ObsidianVaultManager manager(vault);
    VaultSyncOutcome outcome;
    outcome.vault_path = manager.get_vault_path();

    const Result<std::vector<SampleInfo>> listed = ledger_sounds(database);
    if (!listed.ok()) {
        outcome.ledger = fail(listed.error());
        return outcome;
    }
    const std::vector<SampleInfo>& sounds = listed.value();
    outcome.sounds_cataloged = sounds.size();
    outcome.ledger = manager.sync_preferences_ledger(sounds);

    std::vector<RecentKitItem> recent_kits;
    if (database != nullptr) {
        if (auto stats = database->get_library_stats(); stats.ok()) recent_kits = stats.value().recent_kits;
    }
    for (const auto& kit : recent_kits) {
        // The database cannot be null here, because recent_kits is filled only from a database.
        auto pads = database->get_kit_sounds(kit.id, pads_per_sheet);
        // A failed query still gives a sheet, with an empty pad table.
        const std::vector<SampleInfo> kit_pads = pads.ok() ? std::move(pads.value()) : std::vector<SampleInfo>{};
        // A sheet that fails to save is left out of the count and the loop goes on.
        if (manager.sync_kit(kit.kit_name, kit.vibe, kit_pads, sheet_target_os, sheet_rating).ok()) {
            ++outcome.kits_synced;
        }
    }
    return outcome;
}

}  // namespace tessaloom::obsidian_vault
