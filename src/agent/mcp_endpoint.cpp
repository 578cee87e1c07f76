/*
 * Turns one JSON-RPC message into at most one reply. The entry function at the end of the file
 * separates notifications from requests, copies the request's id into an envelope and adds either
 * a result or an error, depending on the method. Tool calls go on to a dispatcher that reads the
 * sound library or writes the notes vault. Failures inside a tool travel as a normal result
 * flagged isError, while only an unknown method produces a JSON-RPC error.
 */
#include "agent/mcp_endpoint.h"

#include <string>
#include <vector>

#include "db/database_manager.h"
#include "obsidian_vault/vault_notes.h"
#include "obsidian_vault/vault_sync.h"
#include "records/record_codec.h"

namespace tessaloom::agent {

namespace {

struct ToolEntry {
    const char* name;
    const char* description;
};

// This table only feeds "tools/list". Dispatch compares names separately in call_tool, so a tool
// added or renamed here must be changed there too.
constexpr ToolEntry tools[] = {
    {"mpc_list_library_sounds", "Query indexed sounds from MPC sound library"},
    {"mpc_get_folder_checkpoints", "Get folder scan checkpoints and acoustic markers"},
    {"mpc_generate_kit", "Generate an MPC kit with standardized drum topography"},
    {"mpc_detect_duplicates", "Scan kit or library for duplicates and morph vibes"},
    {"mpc_sync_obsidian_vault", "Synchronize kit sheets and sound ledger to Obsidian"},
};

// Reads a string without ever throwing on odd input: a value that is not an object, a missing key
// and a member of another type all come back as an empty string.
std::string text_member(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

Json envelope(const Json& id) {
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = id;
    return reply;
}

Json tool_result(const std::string& text, bool is_error) {
    Json item = Json::object();
    item["type"] = "text";
    item["text"] = text;
    Json result = Json::object();
    result["content"] = Json::array({item});
    // The flag is written only for errors, so a successful result has no isError member at all.
    if (is_error) result["isError"] = true;
    return result;
}

// The library's sounds; a database failure gives none, except a busy one (an empty list would
// tell the assistant the library is empty).
Result<std::vector<SampleInfo>> library_sounds(const DatabaseManager* database) {
    // Having no database counts as success with an empty list, so the listing tool then answers
    // with total 0.
    if (database == nullptr) return std::vector<SampleInfo>{};
    auto sounds = database->get_all_sounds();
    if (!sounds.ok() && !is_library_busy(sounds.error())) return std::vector<SampleInfo>{};
    return sounds;
}

// A name matching neither branch, even an unknown or empty one, reaches the last line. A call
// without params is therefore answered with "Executed " and the error flag.
Json call_tool(const std::string& name, const DatabaseManager* database) {
    if (name == "mpc_list_library_sounds") {
        const Result<std::vector<SampleInfo>> listed = library_sounds(database);
        if (!listed.ok()) return tool_result(listed.error(), true);
        const std::vector<SampleInfo>& sounds = listed.value();
        Json listing = Json::object();
        listing["total"] = sounds.size();
        listing["samples"] = records::encode(sounds);
        return tool_result(listing.dump(), false);
    }
    if (name == "mpc_sync_obsidian_vault") {
        const obsidian_vault::ObsidianVaultManager manager(obsidian_vault::ObsidianVaultManager::default_vault_path());
        const Result<std::vector<SampleInfo>> sounds = obsidian_vault::ledger_sounds(database);
        // A failed read ends the call before the ledger is written.
        if (!sounds.ok()) return tool_result(sounds.error(), true);
        auto ledger = manager.sync_preferences_ledger(sounds.value());
        if (!ledger.ok()) return tool_result(ledger.error(), true);
        return tool_result("Synchronized sound memory to Obsidian vault at " + manager.get_vault_path(), false);
    }
    // The other tools are listed for assistants that know them but do nothing here.
    return tool_result("Executed " + name, true);
}

}  // namespace

std::optional<Json> answer_mcp_message(const Json& message, const DatabaseManager* database) {
    // Only the absence of the member makes a notification; an explicit "id": null is still
    // answered. A message that is not an object, such as an array, gets a null id and ends as an
    // unknown method with an empty name.
    if (message.is_object() && !message.contains("id")) return std::nullopt;
    const Json id = message.is_object() ? message["id"] : Json(nullptr);
    const std::string method = text_member(message, "method");
    Json reply = envelope(id);

    if (method == "initialize") {
        Json result = Json::object();
        result["protocolVersion"] = protocol_version;
        result["capabilities"] = Json{{"tools", Json::object()}};
        Json server = Json::object();
        server["name"] = "tessaloom";
        server["version"] = "3.10.0";
        result["serverInfo"] = server;
        reply["result"] = result;
    } else if (method == "ping") {
        reply["result"] = Json::object();
    } else if (method == "tools/list") {
        Json list = Json::array();
        for (const auto& tool : tools) {
            Json entry = Json::object();
            entry["name"] = tool.name;
            entry["description"] = tool.description;
            entry["inputSchema"] = Json{{"type", "object"}};
            list.push_back(entry);
        }
        reply["result"] = Json{{"tools", list}};
    } else if (method == "tools/call") {
        // Reaching this branch means the method was read as a string, so message is known to be an
        // object here.
        const std::string name = message.contains("params") ? text_member(message["params"], "name") : std::string();
        reply["result"] = call_tool(name, database);
    } else {
        Json error = Json::object();
        error["code"] = -32601;
        error["message"] = "Method not found: " + method;
        reply["error"] = error;
    }
    return reply;
}

}  // namespace tessaloom::agent
