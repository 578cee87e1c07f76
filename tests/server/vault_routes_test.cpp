// The notes vault routes over real HTTP, against a generated library database.
#include "server/vault_routes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/database_manager.h"
#include "json.h"
#include "server/app_state.h"
#include "support/library_fixtures.h"
#include "support/mount_namespace.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using testing::make_request;
using testing::raw_request;
using testing::TestServer;

// Binary mode copies the note as it is on disk, so two reads compare byte for byte. A note that
// cannot be opened gives an empty string, which then fails the caller's check.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Blank lines are kept and a final newline adds no extra line, so index n in the result is line n
// + 1 of the note.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Cells of a Markdown table row: the text between bare "|" characters ("\|" stays in its cell).
std::size_t cell_count(const std::string& row) {
    // A row begins and ends with a border, so it has one cell fewer than borders: "| a | b |" has
    // three borders and two cells. The test for index 0 keeps the look at the character before
    // inside the text.
    std::size_t borders = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '|' && (i == 0 || row[i - 1] != '\\')) ++borders;
    }
    return borders == 0 ? 0 : borders - 1;
}

// Data rows are known by their bold first cell. The heading row, which starts "| Rating |", does
// not match and is left out.
std::vector<std::string> table_rows(const std::string& text) {
    std::vector<std::string> rows;
    for (const auto& line : lines_of(text)) {
        if (line.rfind("| **", 0) == 0) rows.push_back(line);
    }
    return rows;
}

// The note's front matter as JSON, read by a real YAML parser.
Json front_matter(const fs::path& note) {
    // Splitting at the "---" lines gives the text before the first one, which is empty, and then
    // the YAML as item 1. The single quotes keep a path with spaces, such as "AC_DC_ Live.md", one
    // shell argument, so the path itself must hold no single quote.
    const std::string command =
        "python3 -c 'import sys, yaml, json; text = open(sys.argv[1], encoding=\"utf-8\").read(); "
        "print(json.dumps(yaml.safe_load(text.split(\"---\\n\")[1]), ensure_ascii=False))' '" +
        note.string() + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
        ::pclose(pipe);
    }
    // Parsing without exceptions turns empty or broken output, as after a YAML error, into a
    // discarded value. Callers therefore check is_object() before they read any field.
    return Json::parse(output, nullptr, false);
}

// The tests fill the database directly through database_, and the server answers from the same
// object, so a request sees what the test has just stored.
class VaultRoutes : public ::testing::Test {
protected:
    VaultRoutes()
        : database_(std::make_shared<DatabaseManager>(test::make_database(env_.root() / "library.db"))) {}

    static AppState make_state(std::shared_ptr<DatabaseManager> database) {
        AppState state;
        state.database = std::move(database);
        return state;
    }

    // Refusals also come back as HTTP 200 with "status": "error" in the body, so the status check
    // holds for them too. The first call starts the fixture's server.
    Json request(const std::string& method, const std::string& target, const std::string& body = "") {
        std::map<std::string, std::string> headers{{"Host", "127.0.0.1:8001"}};
        if (!body.empty()) headers["Content-Type"] = "application/json";
        const auto response = raw_request(server().port(), make_request(method, target, headers, body));
        EXPECT_EQ(response.status, 200) << response.body;
        return Json::parse(response.body);
    }

    // Sounds rated 5, 1, -1 and 0 (one with "|" in its name) and two kits that used some of them
    // in pad order.
    void make_library() {
        // Tags are cleared so that the Tags cell is empty in the expected rows. The pitches have
        // two decimals so that the notes show rounding to one: 61.74 becomes 61.7Hz and 200.26
        // becomes 200.3Hz.
        std::vector<SampleInfo> sounds;
        for (const char* name : {"kick.wav", "snare|crack.wav", "hat.wav", "clap.wav", "sub.wav"}) {
            sounds.push_back(test::make_sample("/lib/" + std::string(name), "Kick"));
            sounds.back().note = "G";
            sounds.back().pitch_hz.reset();
            sounds.back().tags.reset();
        }
        // The library keeps a missing pitch as 0 Hz, so every stored sound shows one.
        sounds[0].pitch_hz = 61.74f;
        sounds[1].pitch_hz = 200.26f;
        sounds[2].pitch_hz = 110.0f;
        sounds[4].pitch_hz = 43.61f;
        // The only key that differs from "G", on the first pad of the first kit. The sheet test
        // expects that kit's root key to be F#m even though its other sounds are in G.
        sounds[4].note = "F#m";
        ASSERT_TRUE(database_->upsert_sounds(sounds).ok());
        // The order of these three calls matters: the ledger test expects the newest rating first,
        // so hat, snare, kick. The clap and the sub stay unrated and must get no row.
        ASSERT_TRUE(database_->rate_sound("/lib/kick.wav", 5, "x").ok());
        ASSERT_TRUE(database_->rate_sound("/lib/snare|crack.wav", 1, "x").ok());
        ASSERT_TRUE(database_->rate_sound("/lib/hat.wav", -1, "x").ok());
        // The name has a "/" that cannot stand in a file name and a ": " that would break unquoted
        // YAML. The third path is unknown to the library and takes no pad, so hat.wav, fourth in
        // the list, becomes pad 3.
        ASSERT_TRUE(database_->record_kit_usage("AC/DC: Live", "Boom Bap",
                                                {"/lib/sub.wav", "/lib/kick.wav", "/not/in/library.wav", "/lib/hat.wav"})
                        .ok());
        // The double quotes in the vibe check that the front matter escapes them.
        ASSERT_TRUE(database_->record_kit_usage("Second", "Dark \"Trap\" Lo Fi", {"/lib/clap.wav"}).ok());
    }

    // The order of these members matters. The constructor needs env_ for the database path, and
    // destruction runs backwards, so the server stops before the database and the folders go.
    test::TempEnv env_;
    std::shared_ptr<DatabaseManager> database_;
    // Started on the first request: the test that forks into a mount namespace must not fork while
    // this server's workers are still starting (a child can inherit a held allocator lock).
    TestServer& server() {
        if (!server_) server_.emplace(make_state(database_));
        return *server_;
    }
    std::optional<TestServer> server_;
};

TEST_F(VaultRoutes, InfoReportsTheDefaultFolder) {
    EXPECT_EQ(request("GET", "/api/vault/info"),
              Json({{"status", "ok"},
                    {"vault_path", (env_.home() / ".local/share/tessaloom/vault").string()},
                    {"is_default", true}}));
    // Once this folder exists, the default moves into it, so the reply with the plain default has
    // to be checked first.
    fs::create_directories(env_.home() / "Documents/Obsidian Vault");
    EXPECT_EQ(request("GET", "/api/vault/info")["vault_path"],
              (env_.home() / "Documents/Obsidian Vault/Tessaloom").string());
    // Asking for the folder must not create it.
    EXPECT_FALSE(fs::exists(env_.home() / "Documents/Obsidian Vault/Tessaloom"));
}

TEST_F(VaultRoutes, SyncWritesTheLedgerAndEachKitsOwnSheet) {
    make_library();
    const Json reply = request("POST", "/api/vault/sync", "{}");
    const fs::path vault = env_.home() / ".local/share/tessaloom/vault";
    // All five stored sounds are counted, though only the three rated ones get a ledger row.
    EXPECT_EQ(reply, Json({{"status", "ok"},
                           {"vault_path", vault.string()},
                           {"ledger_file", (vault / "Voting_Preferences_Ledger.md").string()},
                           {"kits_synced", 2},
                           {"sounds_cataloged", 5},
                           {"message", "Successfully synchronized 2 kits and sound ledger to Obsidian vault"}}));

    const std::string ledger = read_bytes(vault / "Voting_Preferences_Ledger.md");
    const auto ledger_lines = lines_of(ledger);
    // An assertion that stops the test, because the lines below are read by index, up to 12.
    ASSERT_GE(ledger_lines.size(), 14u);
    EXPECT_EQ(ledger_lines[0], "---");
    EXPECT_EQ(ledger_lines[1], "type: mpc-preferences-ledger");
    // Only the start is compared, since the time after it changes with each run.
    EXPECT_EQ(ledger_lines[2].rfind("updated_at: \"", 0), 0u);
    EXPECT_EQ(ledger_lines[3], "tags: [mpc/preferences, ai/memory, voting-ledger]");
    EXPECT_EQ(ledger_lines[6], "# \U0001f5f3\ufe0f Tessaloom \u2014 Sound Voting & Memory Ledger");
    EXPECT_EQ(ledger_lines[12], "| Rating | Sound Name | Category | Key / Pitch | Tags | File Path |");
    const auto rows = table_rows(ledger);
    // Newest first: the banished hat, the liked snare, the favourite kick; unrated sounds have none.
    ASSERT_EQ(rows.size(), 3u) << ledger;
    EXPECT_EQ(rows[0], "| **\U0001f6ab Banished (-1)** | **hat.wav** | `Kick` | `110.0Hz` |  | `/lib/hat.wav` |");
    EXPECT_EQ(rows[1], "| **\U0001f44d Liked (+1)** | **snare\\|crack.wav** | `Kick` | `200.3Hz` |  | `/lib/snare\\|crack.wav` |");
    EXPECT_EQ(rows[2], "| **\u2b50 Favorite (+2)** | **kick.wav** | `Kick` | `61.7Hz` |  | `/lib/kick.wav` |");
    // The snare's "|" appears in both its name and its path. Left unescaped, it would give that
    // row eight cells instead of six.
    for (const auto& row : rows) EXPECT_EQ(cell_count(row), 6u) << row;

    const fs::path first = vault / "Kits/AC_DC_ Live.md";
    const std::string sheet = read_bytes(first);
    const Json matter = front_matter(first);
    ASSERT_TRUE(matter.is_object()) << sheet;
    EXPECT_EQ(matter["type"], "mpc-kit");
    EXPECT_EQ(matter["kit_name"], "AC/DC: Live");
    EXPECT_EQ(matter["vibe"], "Boom Bap");
    EXPECT_EQ(matter["root_key"], "F#m");
    EXPECT_EQ(matter["target_os"], "3.10");
    EXPECT_EQ(matter["user_rating"], 1);
    // Tags are in lower case with hyphens for spaces, so "Boom Bap" becomes "genre/boom-bap".
    EXPECT_EQ(matter["tags"], Json({"mpc/kit", "genre/boom-bap", "key/f#m"}));
    const auto pads = table_rows(sheet);
    ASSERT_EQ(pads.size(), 3u) << sheet;  // its own sounds, in pad order, banished one included
    // The "|" between a link's target and its shown name is escaped as well, or it would split the
    // cell and the row would not have seven.
    EXPECT_EQ(pads[0], "| **1** | Pad 1 (A01) \u00b7 Kick | [[Samples/sub.wav\\|sub.wav]] | `43.6Hz` | `Kick` |  | `/lib/sub.wav` |");
    EXPECT_NE(pads[1].find("[[Samples/kick.wav\\|kick.wav]] | `61.7Hz`"), std::string::npos);
    EXPECT_NE(pads[2].find("Pad 3 (A03) \u00b7 Clap / Layer | [[Samples/hat.wav"), std::string::npos);
    for (const auto& row : pads) EXPECT_EQ(cell_count(row), 7u) << row;
    const auto sheet_lines = lines_of(sheet);
    EXPECT_EQ(sheet_lines[14], "# \U0001f941 AC/DC: Live \u2014 Production Kit Sheet");
    EXPECT_EQ(sheet_lines[15],
              "> Vibe: **Boom Bap** \u00b7 Target: **MPC 3.10** \u00b7 Root Key: **F#m** \u00b7 Rating: **1\u2605**");

    const Json second = front_matter(vault / "Kits/Second.md");
    ASSERT_TRUE(second.is_object());
    EXPECT_EQ(second["vibe"], "Dark \"Trap\" Lo Fi");
    EXPECT_EQ(second["root_key"], "G");
    EXPECT_EQ(second["tags"][1], "genre/dark-\"trap\"-lo-fi");
    EXPECT_EQ(table_rows(read_bytes(vault / "Kits/Second.md")).size(), 1u);
    // Nothing but the notes, no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(vault), fs::directory_iterator()), 2);
    // One sheet for each kit: "AC_DC_ Live.md" and "Second.md".
    EXPECT_EQ(std::distance(fs::directory_iterator(vault / "Kits"), fs::directory_iterator()), 2);
}

TEST_F(VaultRoutes, VaultFolderFromTheRequest) {
    // The library is empty here, so both counts are 0, yet the ledger is still written.
    const Json tilde = request("POST", "/api/vault/sync", R"({"vault_path":"~/Notes Vault"})");
    EXPECT_EQ(tilde["status"], "ok");
    EXPECT_EQ(tilde["vault_path"], (env_.home() / "Notes Vault").string());
    EXPECT_EQ(tilde["kits_synced"], 0);
    EXPECT_EQ(tilde["sounds_cataloged"], 0);
    EXPECT_TRUE(fs::is_regular_file(env_.home() / "Notes Vault/Voting_Preferences_Ledger.md"));
    // A tilde taken literally would have made a folder of that name here.
    EXPECT_FALSE(fs::exists(env_.work() / "~"));

    // A text that names no folder (here the empty one) is refused, never the working folder.
    EXPECT_EQ(request("POST", "/api/vault/sync", R"({"vault_path":""})"),
              Json({{"status", "error"}, {"detail", "Output path is empty"}}));
    EXPECT_TRUE(fs::is_empty(env_.work()));

    // A plain file stands where a parent folder is needed, so the vault folder cannot be made. The
    // unnamed stream closes at the end of this statement, before the request is sent.
    std::ofstream(env_.root() / "plain") << "x";
    EXPECT_EQ(request("POST", "/api/vault/sync", Json({{"vault_path", (env_.root() / "plain/vault").string()}}).dump()),
              Json({{"status", "error"}, {"detail", "Not a directory"}}));
    // A null path counts as no path and gives the default folder.
    EXPECT_EQ(request("POST", "/api/vault/sync", R"({"vault_path":null})")["vault_path"],
              (env_.home() / ".local/share/tessaloom/vault").string());
}

// A ledger that no longer fits on its disk answers the error and keeps the previous ledger.
TEST_F(VaultRoutes, FullDiskKeepsThePreviousLedger) {
    // Filled before the fork, so the child starts with the library in place. This uses only
    // database_ and does not start the fixture's server.
    make_library();
    TESSALOOM_IN_MOUNT_NAMESPACE([&] {
        const fs::path disk = env_.root() / "small disk";
        ASSERT_EQ(test::mount_tmpfs(disk, 64 * 1024), std::nullopt);
        // The engine of this test runs inside the namespace, where the small disk is.
        TestServer server(make_state(database_));
        // The fixture's request() would start a second server, so this one sends to the server
        // inside the namespace.
        const auto sync = [&](const std::string& vault) {
            const auto response = raw_request(
                server.port(), make_request("POST", "/api/vault/sync",
                                            {{"Host", "127.0.0.1:8001"}, {"Content-Type", "application/json"}},
                                            Json({{"vault_path", vault}}).dump()));
            EXPECT_EQ(response.status, 200);
            return Json::parse(response.body);
        };
        const std::string vault = (disk / "vault").string();
        ASSERT_EQ(sync(vault)["status"], "ok");
        // Taken while the disk still has room, to compare with after the failed sync.
        const std::string before = read_bytes(disk / "vault/Voting_Preferences_Ledger.md");
        // Fill what is left of the disk, then give the ledger many more rows.
        {
            // The loop offers 64 blocks of 4096 bytes, 256 KiB for a disk of 64 KiB, so it ends
            // when a write fails and not by its count.
            std::ofstream filler(disk / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            for (int n = 0; n < 64 && filler; ++n) filler.write(block.data(), block.size());
        }
        std::vector<SampleInfo> more;
        for (int n = 0; n < 200; ++n) {
            more.push_back(test::make_sample("/lib/more/" + std::to_string(n) + ".wav"));
            more.back().rating = 1;
        }
        ASSERT_TRUE(database_->upsert_sounds(more).ok());
        // Only rated sounds get a ledger row, so all 200 need a rating for the ledger to outgrow
        // the space left.
        test::exec_sql(database_->db_path(), "UPDATE sounds SET rating = 1 WHERE filepath LIKE '/lib/more/%'");

        EXPECT_EQ(sync(vault), Json({{"status", "error"}, {"detail", "No space left on device"}}));
        EXPECT_EQ(read_bytes(disk / "vault/Voting_Preferences_Ledger.md"), before);
        // The two entries are the ledger and the Kits folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(disk / "vault"), fs::directory_iterator()), 2);  // no temporary
    });
}

}  // namespace
}  // namespace tessaloom
