/*
 * Builds Markdown notes as strings and saves them. ledger_text and kit_sheet_text work from their
 * arguments alone, with the time passed in as seconds, so equal input gives equal text. The
 * ObsidianVaultManager methods add the clock and the target folder and hand the text to
 * write_note, which creates the folder and then saves through write_file_staged. Two escapers
 * serve two places: yaml_quoted for quoted front matter values and cell for table columns.
 */
#include "obsidian_vault/vault_notes.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>

#include "base/unicode_text.h"
#include "files/staged_file.h"
#include "platform/folders.h"

namespace tessaloom::obsidian_vault {

namespace {

// Indexed by zero-based pad position, so entry 0 is pad 1. If pads_per_sheet grows, each new
// position needs a string here: a missing one would be a null pointer, which cell cannot take.
constexpr const char* pad_roles[pads_per_sheet] = {
    "Pad 1 (A01) \u00b7 Kick",
    "Pad 2 (A02) \u00b7 Snare",
    "Pad 3 (A03) \u00b7 Clap / Layer",
    "Pad 4 (A04) \u00b7 808 / Sub Bass",
    "Pad 5 (A05) \u00b7 Closed Hat",
    "Pad 6 (A06) \u00b7 Open Hat",
    "Pad 7 (A07) \u00b7 Perc 1 (Shaker/Rim)",
    "Pad 8 (A08) \u00b7 Perc 2 (Conga/Bongo)",
    "Pad 9 (A09) \u00b7 Low Tom",
    "Pad 10 (A10) \u00b7 Cowbell/Clave",
    "Pad 11 (A11) \u00b7 Crash Cymbal",
    "Pad 12 (A12) \u00b7 Ride Cymbal",
    "Pad 13 (A13) \u00b7 Vocal Chop",
    "Pad 14 (A14) \u00b7 Melodic / Guitar Stab",
    "Pad 15 (A15) \u00b7 Chord / Atmosphere",
    "Pad 16 (A16) \u00b7 Transition FX / Sweep",
};

// A table cell: the notes application reads every bare "|" in a table row as a cell border,
// even inside a wiki link or a code span.
std::string cell(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// The inside of a YAML double-quoted scalar.
std::string yaml_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // One pass over the input, so the backslashes added here are not escaped again.
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Without the cast, UTF-8 bytes from 0x80 up could be negative, count as control
                // characters and be torn apart.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    // Room for the backslash, "x", two hex digits and the closing NUL: byte 0x1B
                    // becomes \x1B.
                    char escaped[5];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// A known pitch wins over the note name: 55.04 is shown as "55.0Hz". Without one the note stands
// as it is.
std::string key_or_pitch(const SampleInfo& sound) {
    if (!sound.pitch_hz) return sound.note;
    char text[64];
    std::snprintf(text, sizeof text, "%.1fHz", static_cast<double>(*sound.pitch_hz));
    return text;
}

std::string joined_tags(const SampleInfo& sound) {
    std::string out;
    // A sound without a tag list and one with an empty list both give an empty cell.
    if (!sound.tags) return out;
    for (const auto& tag : *sound.tags) {
        if (!out.empty()) out += ", ";
        out += tag;
    }
    return out;
}

// Ratings above 2 share the top label, and whatever is below 1 falls through to the last one. That
// includes 0, so callers must leave unrated sounds out first.
std::string rating_label(std::int32_t rating) {
    if (rating >= 2) return "\u2b50 Favorite (+2)";
    if (rating == 1) return "\U0001f44d Liked (+1)";
    return "\U0001f6ab Banished (-1)";
}

// Takes its text by value, so calls can be nested. Swapping one ASCII character for another keeps
// UTF-8 intact, since no byte of a longer character equals an ASCII one.
std::string replace_all(std::string text, char from, char to) {
    for (char& c : text) {
        if (c == from) c = to;
    }
    return text;
}

// The folder should be the one that holds the note, because the save comes after only that folder
// has been created.
Result<std::filesystem::path> write_note(const std::filesystem::path& folder, const std::filesystem::path& note,
                                         const std::string& text) {
    // An empty folder is the working folder, which exists.
    if (!folder.empty()) {
        std::error_code error;
        // A folder that already exists is no error, so repeated syncs pass; the error_code form
        // reports a failure instead of throwing.
        std::filesystem::create_directories(folder, error);
        if (error) return fail(error.message());
    }
    if (Result<Done> saved = write_file_staged(note, text); !saved) return fail(saved.error());
    return note;
}

std::uint64_t now_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // A clock set before 1970 gives 0; a plain cast would wrap to a huge number.
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace

std::string ledger_text(const std::vector<SampleInfo>& sounds, std::uint64_t seconds) {
    std::string text;
    text += "---\n";
    text += "type: mpc-preferences-ledger\n";
    // Quoted, so YAML readers take the number as text.
    text += "updated_at: \"" + std::to_string(seconds) + "\"\n";
    text += "tags: [mpc/preferences, ai/memory, voting-ledger]\n";
    text += "---\n";
    text += "\n";
    text += "# \U0001f5f3\ufe0f Tessaloom \u2014 Sound Voting & Memory Ledger\n";
    text += "\n";
    text += "> This ledger stores your thumbs-up / thumbs-down memory profile. Favorited sounds (+1, +2) get "
            "weighted matchmaker priority; banished sounds (-1) are permanently suppressed from future kits.\n";
    text += "\n";
    text += "## Rated Sound Ledger\n";
    text += "\n";
    text += "| Rating | Sound Name | Category | Key / Pitch | Tags | File Path |\n";
    text += "|:---|:---|:---|:---|:---|:---|\n";
    for (const auto& sound : sounds) {
        // rating_label would call an unrated sound banished. When no sound is rated, the note
        // still has its heading and an empty table.
        if (sound.rating == 0) continue;
        text += "| **" + cell(rating_label(sound.rating)) + "** | **" + cell(sound.filename) + "** | `" +
                cell(sound.category_heuristic) + "` | `" + cell(key_or_pitch(sound)) + "` | " + cell(joined_tags(sound)) +
                " | `" + cell(sound.filepath) + "` |\n";
    }
    return text;
}

std::string kit_sheet_text(const std::string& kit_name, const std::string& vibe, const std::vector<SampleInfo>& pads,
                           const std::string& target_os, std::int32_t rating, std::uint64_t seconds) {
    // The first pad sets the key for the whole sheet; a kit without sounds is put down as "C".
    const std::string root_key = pads.empty() ? std::string("C") : pads.front().note;
    const std::string rating_text = std::to_string(rating);
    std::string text;
    text += "---\n";
    text += "type: mpc-kit\n";
    text += "kit_name: \"" + yaml_quoted(kit_name) + "\"\n";
    text += "vibe: \"" + yaml_quoted(vibe) + "\"\n";
    text += "root_key: \"" + yaml_quoted(root_key) + "\"\n";
    text += "target_os: \"" + yaml_quoted(target_os) + "\"\n";
    text += "user_rating: " + rating_text + "\n";
    text += "created_at: \"" + std::to_string(seconds) + "\"\n";
    text += "tags:\n";
    text += "  - mpc/kit\n";
    // Tags cannot contain spaces, so the vibe "Boom Bap" becomes genre/boom-bap.
    text += "  - genre/" + replace_all(unicode::to_lower(vibe), ' ', '-') + "\n";
    text += "  - key/" + unicode::to_lower(root_key) + "\n";
    text += "---\n";
    text += "\n";
    text += "# \U0001f941 " + kit_name + " \u2014 Production Kit Sheet\n";
    text += "> Vibe: **" + vibe + "** \u00b7 Target: **MPC " + target_os + "** \u00b7 Root Key: **" + root_key +
            "** \u00b7 Rating: **" + rating_text + "\u2605**\n";
    text += "\n";
    text += "## Standard Hardware Pad Topography (16-Pad Map)\n";
    text += "\n";
    text += "| Pad | Role | Sample Name | Note / Pitch | Category | Tags | File Link |\n";
    text += "|:---|:---|:---|:---|:---|:---|:---|\n";
    // Both limits are needed: a short kit gives fewer rows, and a seventeenth sound would read
    // past pad_roles.
    for (std::size_t pad = 0; pad < pads.size() && pad < pads_per_sheet; ++pad) {
        const SampleInfo& sound = pads[pad];
        // A slash would turn the link into a deeper folder path: "a/b.wav" links to
        // Samples/a_b.wav, while the visible label keeps the real name.
        const std::string link_target = replace_all(replace_all(sound.filename, '/', '_'), '\\', '_');
        text += "| **" + std::to_string(pad + 1) + "** | " + cell(pad_roles[pad]) + " | " +
                cell("[[Samples/" + link_target + "|" + sound.filename + "]]") + " | `" + cell(key_or_pitch(sound)) +
                "` | `" + cell(sound.category_heuristic) + "` | " + cell(joined_tags(sound)) + " | `" +
                cell(sound.filepath) + "` |\n";
    }
    text += "\n";
    text += "## Production Notes\n";
    text += "- Autogenerated by Tessaloom.\n";
    text += "- Compatible with MPC Standalone 3.10+, Ableton Live, Logic Pro X, and FL Studio.\n";
    text += "\n";
    return text;
}

// Each character is replaced in place, so the length stays the same: "Lo/Fi: 1" becomes "Lo_Fi_
// 1".
std::string file_safe_kit_name(std::string_view kit_name) {
    std::string out(kit_name);
    for (char& c : out) {
        switch (c) {
            case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                c = '_';
                break;
            default:
                break;
        }
    }
    return out;
}

std::filesystem::path ObsidianVaultManager::default_vault_path() {
    const auto home = platform::home_dir();
    if (!home) return "./vault";
    const std::filesystem::path obsidian = *home / "Documents" / "Obsidian Vault";
    struct stat info {};
    // Looks for the parent vault rather than the Tessaloom folder in it, which need not exist
    // before the first sync.
    if (::stat(obsidian.c_str(), &info) == 0) return obsidian / "Tessaloom";
    if (auto data = platform::user_data_dir()) return *data / "vault";
    return "./vault";
}

std::string ObsidianVaultManager::get_vault_path() const { return unicode::to_valid_utf8(vault_.string()); }

Result<std::filesystem::path> ObsidianVaultManager::sync_preferences_ledger(const std::vector<SampleInfo>& sounds) const {
    return write_note(vault_, vault_ / ledger_file_name, ledger_text(sounds, now_seconds()));
}

Result<std::filesystem::path> ObsidianVaultManager::sync_kit(const std::string& kit_name, const std::string& vibe,
                                                             const std::vector<SampleInfo>& pads,
                                                             const std::string& target_os, std::int32_t rating) const {
    const std::filesystem::path folder = vault_ / "Kits";
    // The extension is added after the name is cleaned, and write_note creates the Kits folder
    // when it is absent.
    return write_note(folder, folder / (file_safe_kit_name(kit_name) + ".md"),
                      kit_sheet_text(kit_name, vibe, pads, target_os, rating, now_seconds()));
}

}  // namespace tessaloom::obsidian_vault
