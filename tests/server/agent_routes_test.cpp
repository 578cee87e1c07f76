// The agent endpoint (POST /api/mcp) and the capabilities manifest over real HTTP.
#include "server/agent_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agent/capabilities.h"
#include "base/json.h"
#include "db/database_manager.h"
#include "server/app_state.h"
#include "support/library_fixtures.h"
#include "support/temp_env.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

namespace fs = std::filesystem;
using testing::make_request;
using testing::raw_request;
using testing::RawResponse;
using testing::TestServer;

// Keys come out in the object's own iteration order, so comparing the result with a written list
// checks field order as well as presence.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Starts a server over a fresh library for each test; database_ is shared with it, so rows a test
// writes directly show up in the replies.
class AgentRoutes : public ::testing::Test {
protected:
    AgentRoutes()
        : database_(std::make_shared<DatabaseManager>(test::make_database(env_.root() / "library.db"))),
          server_(make_state(database_)) {}

    // Static because the constructor's initialiser list calls it before the fixture is fully
    // built. The fields other than the database keep their defaults.
    static AppState make_state(std::shared_ptr<DatabaseManager> database) {
        AppState state;
        state.database = std::move(database);
        return state;
    }

    // emplace leaves an existing key alone, so a Host given by the test wins over the default too.
    // The match is case-sensitive: "host" would be sent beside the default instead of replacing
    // it.
    RawResponse rpc(const std::string& body, std::map<std::string, std::string> headers = {}) {
        headers.emplace("Host", "127.0.0.1:8001");
        headers.emplace("Content-Type", "application/json");  // unless the test names its own
        return raw_request(server_.port(), make_request("POST", "/api/mcp", headers, body));
    }

    // Error replies pass these checks too: an unknown method still arrives with status 200 and
    // carries its error in the JSON. A failed check is recorded and the body is returned
    // regardless.
    std::string rpc_body(const std::string& body) {
        const RawResponse response = rpc(body);
        EXPECT_EQ(response.status, 200) << body;
        EXPECT_EQ(response.header("content-type"), "application/json") << body;
        return response.body;
    }

    std::string call(const std::string& name) {
        return rpc_body(Json({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                              {"params", {{"name", name}, {"arguments", {{"x", 1}}}}}})
                            .dump());
    }

    // Members are built in this order whatever the initialiser list says: the database needs the
    // root of env_, and the server needs the database. Destruction runs backwards, so the server
    // goes first and env_ last.
    test::TempEnv env_;
    std::shared_ptr<DatabaseManager> database_;
    TestServer server_;
};

TEST_F(AgentRoutes, HandshakeAndDispatch) {
    // Replies are compared as whole strings, so key order and spacing count. An id comes back with
    // its type intact, be it number, string, object or null. Method names must match exactly: a
    // capital letter or a trailing space makes them unknown. A method that is not a string, or a
    // body that is not an object, is reported with an empty name. Calling an unknown tool gives a
    // result flagged isError, not a protocol error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"jsonrpc":"2.0","id":7,"method":"initialize"})",
         R"({"jsonrpc":"2.0","id":7,"result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{}},"serverInfo":{"name":"tessaloom","version":"3.10.0"}}})"},
        {R"({"jsonrpc":"2.0","id":"abc","method":"ping"})", R"({"jsonrpc":"2.0","id":"abc","result":{}})"},
        {R"({"id":{"a":[1,"x"]},"method":"Initialize"})",
         R"({"jsonrpc":"2.0","id":{"a":[1,"x"]},"error":{"code":-32601,"message":"Method not found: Initialize"}})"},
        {R"({"id":null,"method":"tools/list "})",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method not found: tools/list "}})"},
        {R"({"id":2,"method":5})", R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: "}})"},
        {R"([{"id":1,"method":"initialize"}])", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method not found: "}})"},
        {R"("initialize")", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method not found: "}})"},
        {R"({"id":3,"method":"tools/call"})",
         R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"Executed "}],"isError":true}})"},
        {R"({"id":4,"method":"tools/call","params":{"name":"mpc_generate_kit","arguments":{"vibe":"x"}}})",
         R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text","text":"Executed mpc_generate_kit"}],"isError":true}})"},
        {R"({"id":5,"method":"tools/call","params":{"name":"no_such_tool"}})",
         R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"type":"text","text":"Executed no_such_tool"}],"isError":true}})"},
        {R"({"id":6,"method":"tools/call","params":{"name":"mpc_list_library_sounds"}})",
         R"({"jsonrpc":"2.0","id":6,"result":{"content":[{"type":"text","text":"{\"total\":0,\"samples\":[]}"}]}})"},
    };
    for (const auto& [request, reply] : cases) EXPECT_EQ(rpc_body(request), reply) << request;

    const Json list = Json::parse(rpc_body(R"({"jsonrpc":"2.0","id":9,"method":"tools/list"})"));
    const Json& tools = list["result"]["tools"];
    // This must stop the test: the loop below indexes names with n, so a sixth tool would read
    // past its five entries.
    ASSERT_EQ(tools.size(), 5u);
    const std::vector<std::string> names = {"mpc_list_library_sounds", "mpc_get_folder_checkpoints", "mpc_generate_kit",
                                            "mpc_detect_duplicates", "mpc_sync_obsidian_vault"};
    for (std::size_t n = 0; n < tools.size(); ++n) {
        EXPECT_EQ(tools[n]["name"], names[n]);
        EXPECT_EQ(keys_of(tools[n]), (std::vector<std::string>{"name", "description", "inputSchema"}));
        EXPECT_EQ(tools[n]["inputSchema"], Json({{"type", "object"}}));
    }
    EXPECT_EQ(tools[0]["description"], "Query indexed sounds from MPC sound library");
    EXPECT_EQ(tools[4]["description"], "Synchronize kit sheets and sound ledger to Obsidian");
}

// An object with no id key counts as a notification: "initialize" without an id gets an empty 202
// here, while an id that is present but null gets a full reply in HandshakeAndDispatch.
TEST_F(AgentRoutes, NotificationsGetAnEmptyAccepted) {
    for (const char* body : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", R"({"method":"initialize"})",
                             R"({})"}) {
        const RawResponse response = rpc(body);
        EXPECT_EQ(response.status, 202) << body;
        EXPECT_EQ(response.body, "") << body;
        EXPECT_FALSE(response.has("content-type")) << body;
    }
    // Not JSON, or not declared as JSON: refused before the endpoint.
    EXPECT_EQ(rpc("{").status, 400);
    EXPECT_EQ(rpc("{}", {{"Content-Type", "text/plain"}}).status, 415);
    // The endpoint has no stream to offer.
    EXPECT_EQ(raw_request(server_.port(), make_request("GET", "/api/mcp", {{"Host", "127.0.0.1:8001"}})).status, 405);
}

// Each request is a valid ping, so the outcome turns on one header. The foreign Host keeps port
// 8001, so its name is what gets it refused. An absent Origin is accepted, as the other tests show
// by sending none.
TEST_F(AgentRoutes, ForeignOriginOrHostIsRefused) {
    EXPECT_EQ(rpc(R"({"id":1,"method":"ping"})", {{"Origin", "https://evil.example"}}).status, 403);
    EXPECT_EQ(rpc(R"({"id":1,"method":"ping"})", {{"Host", "evil.example:8001"}}).status, 403);
    EXPECT_EQ(rpc(R"({"id":1,"method":"ping"})", {{"Origin", "tessaloom://localhost"}}).status, 200);
}

// The three sounds cover the vote states: kick.wav at +2, gone.wav at -1 and the third unrated.
// The steps depend on their order, since the last one destroys the vault that the ledger checks
// read.
TEST_F(AgentRoutes, ToolsThatAct) {
    std::vector<SampleInfo> sounds = {test::make_sample("/lib/kick.wav", "Kick"), test::make_sample("/lib/gone.wav", "Snare"),
                                      test::make_sample("/lib/caf\u00e9.wav", "Hihat")};
    ASSERT_TRUE(database_->upsert_sounds(sounds).ok());
    ASSERT_TRUE(database_->rate_sound("/lib/gone.wav", -1, "x").ok());
    ASSERT_TRUE(database_->rate_sound("/lib/kick.wav", 2, "x").ok());

    const Json listed = Json::parse(call("mpc_list_library_sounds"));
    EXPECT_EQ(keys_of(listed["result"]), std::vector<std::string>{"content"});
    const std::string text = listed["result"]["content"][0]["text"];
    const Json inner = Json::parse(text);
    EXPECT_EQ(keys_of(inner), (std::vector<std::string>{"total", "samples"}));
    // Three sounds are stored, but the one voted down to -1 is left out of the total as well as
    // the list.
    EXPECT_EQ(inner["total"], 2);
    // Neither insertion nor rating decides the order: this sound was added last and has no vote,
    // yet comes before kick.wav, as its path does alphabetically.
    EXPECT_EQ(inner["samples"][0]["filepath"], "/lib/caf\u00e9.wav");
    EXPECT_EQ(inner["samples"][1]["filepath"], "/lib/kick.wav");
    EXPECT_EQ(text.find("gone.wav"), std::string::npos);
    EXPECT_NE(text.find("caf\u00e9"), std::string::npos);  // raw UTF-8 inside the text

    const Json synced = Json::parse(call("mpc_sync_obsidian_vault"));
    const fs::path vault = env_.home() / ".local/share/tessaloom/vault";
    EXPECT_EQ(synced["result"], Json({{"content", {{{"type", "text"}, {"text", "Synchronized sound memory to Obsidian vault at " + vault.string()}}}}}));
    std::ifstream ledger(vault / "Voting_Preferences_Ledger.md");
    std::stringstream ledger_text;
    // If the ledger could not be opened, the text stays empty and both searches below fail.
    ledger_text << ledger.rdbuf();
    EXPECT_NE(ledger_text.str().find("Banished (-1)** | **gone.wav**"), std::string::npos);
    EXPECT_NE(ledger_text.str().find("Favorite (+2)** | **kick.wav**"), std::string::npos);

    // A ledger that cannot be written: the failure text, flagged as an error.
    fs::remove_all(vault);
    fs::create_directories(vault.parent_path());
    // A plain file now sits where the vault folder belongs, so nothing can be created below it.
    // The temporary stream closes at the end of this statement, before the call.
    std::ofstream(vault) << "x";
    const Json failed = Json::parse(call("mpc_sync_obsidian_vault"));
    EXPECT_EQ(failed["result"]["isError"], true);
    EXPECT_FALSE(failed["result"]["content"][0]["text"].get<std::string>().empty());
}

TEST_F(AgentRoutes, CapabilitiesManifest) {
    const auto get = [&] {
        return raw_request(server_.port(), make_request("GET", "/api/agent/capabilities", {{"Host", "127.0.0.1:8001"}}));
    };
    const RawResponse first = get();
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(get().body, first.body);
    const Json document = Json::parse(first.body);
    EXPECT_EQ(document.dump(), first.body);  // compact
    EXPECT_EQ(keys_of(document), (std::vector<std::string>{"version", "name", "skills", "tools", "hooks",
                                                           "host_only_references", "discovery", "resources",
                                                           "adapter_sources"}));
    EXPECT_EQ(document["version"], 2);
    EXPECT_EQ(document["name"], "Tessaloom drum direction and kit destinations");
    EXPECT_EQ(document["skills"].size(), 6u);
    EXPECT_EQ(document["tools"].size(), 16u);
    EXPECT_EQ(document["hooks"].size(), 17u);
    EXPECT_EQ(document["host_only_references"], Json({"shell", "browser", "image generation"}));
    EXPECT_EQ(document["discovery"], "/api/agent/capabilities");
    EXPECT_EQ(document["resources"].size(), 16u);
    EXPECT_EQ(document["adapter_sources"].size(), 9u);

    const std::vector<std::string> plain = {"name", "method", "path", "effect", "arguments", "result"};
    std::vector<std::string> both = plain;
    both.insert(both.end(), {"input_schema", "result_schema"});
    // A tool not singled out below must carry both schemas, so adding one without them fails here
    // until it is listed.
    for (const Json& tool : document["tools"]) {
        const std::string name = tool["name"];
        std::vector<std::string> expected = both;
        if (name == "read_studio_branding") expected = {"name", "method", "path", "effect", "arguments", "result", "result_schema"};
        if (name == "replace_kit_pad") expected = {"name", "method", "path", "effect", "arguments", "result", "input_schema"};
        for (const char* bare : {"library_stats", "discover_models", "generate_kit", "auto_genres", "list_kit_formats",
                                 "detect_image_engines", "download_kit"}) {
            if (name == bare) expected = plain;
        }
        EXPECT_EQ(keys_of(tool), expected) << name;
    }
    EXPECT_EQ(document["tools"][0]["arguments"], Json::object());
    EXPECT_EQ(document["tools"][7]["arguments"]["sample_paths"], "ordered string[] (1\u2013128; MPC up to 16)");
    EXPECT_EQ(document["tools"][9]["arguments"]["pad_index"], "integer 0\u201315");
    // The search runs on the raw body because parsing turns an escaped dash and a raw one into the
    // same character.
    EXPECT_NE(first.body.find("1\u2013128"), std::string::npos);  // raw en dash in the reply
    EXPECT_EQ(first.body.find("\\u2013"), std::string::npos);
    EXPECT_EQ(document["hooks"][0]["event"], "before_selection");
    EXPECT_EQ(document["hooks"][4]["event"], "before_selection");
    for (const Json& adapter : document["adapter_sources"]) {
        EXPECT_EQ(keys_of(adapter), (std::vector<std::string>{"resource", "source"}));
        const std::string source = adapter["source"];
        EXPECT_TRUE(source.rfind("src/", 0) == 0 || source.rfind("frontend/src/", 0) == 0) << source;
        EXPECT_EQ(adapter["resource"].get<std::string>().rfind("adapters/", 0), 0u);
    }
    // The stored form: two-space indentation, en dashes escaped.
    const std::string_view stored = agent::capabilities_document_text();
    // The 18 characters are the brace and newline (2), the indent (2), "version" in quotes (9),
    // the colon, space, digit and comma (4) and the last newline (1).
    EXPECT_EQ(stored.substr(0, 18), "{\n  \"version\": 2,\n");
    // The served body holds the raw dash where this text holds the escape, so the endpoint does
    // not send these bytes as they are.
    EXPECT_NE(stored.find("\\u2013"), std::string_view::npos);
    EXPECT_EQ(stored.find("\u2013"), std::string_view::npos);
}

}  // namespace
}  // namespace tessaloom
