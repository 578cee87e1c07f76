#pragma once
// The Markdown notes written into the user's notes vault: the sound-preference ledger and one
// kit sheet per recent kit, as plain text builders, and the manager that writes them.
//
// Notes are rewritten whole on every sync, through a temporary file renamed into place, so a
// failed write keeps the previous note and two syncs at once never mix their lines.
//
// Threads: a manager is made per request and shares nothing; the text builders are pure.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "sample_info.h"

namespace tessaloom::obsidian_vault {

inline constexpr const char* ledger_file_name = "Voting_Preferences_Ledger.md";
inline constexpr std::size_t pads_per_sheet = 16;

// The ledger note: front matter, heading, and one table row per sound whose rating is not 0.
std::string ledger_text(const std::vector<SampleInfo>& sounds, std::uint64_t seconds);
// One kit sheet: front matter, heading, one row per pad for the first 16 sounds.
std::string kit_sheet_text(const std::string& kit_name, const std::string& vibe, const std::vector<SampleInfo>& pads,
                           const std::string& target_os, std::int32_t rating, std::uint64_t seconds);
// The kit name with / \ : * ? " < > | each replaced by "_".
std::string file_safe_kit_name(std::string_view kit_name);

class ObsidianVaultManager {
public:
    explicit ObsidianVaultManager(std::filesystem::path vault) : vault_(std::move(vault)) {}

    // <HOME>/Documents/Obsidian Vault/Tessaloom when that vault exists, else the application's
    // data folder's "vault" ($XDG_DATA_HOME/tessaloom/vault), and ./vault without a usable HOME.
    // Creates nothing.
    static std::filesystem::path default_vault_path();

    // The folder as text (invalid UTF-8 replaced by U+FFFD).
    std::string get_vault_path() const;
    // Writes <vault>/Voting_Preferences_Ledger.md; its path, or the system's text of the failure.
    Result<std::filesystem::path> sync_preferences_ledger(const std::vector<SampleInfo>& sounds) const;
    // Writes <vault>/Kits/<file-safe name>.md; its path, or the system's text of the failure.
    Result<std::filesystem::path> sync_kit(const std::string& kit_name, const std::string& vibe,
                                           const std::vector<SampleInfo>& pads, const std::string& target_os,
                                           std::int32_t rating) const;

private:
    std::filesystem::path vault_;
};

}  // namespace tessaloom::obsidian_vault
