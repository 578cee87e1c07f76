/*
 * Drives the listing, saving, choosing and deleting of pad presets over HTTP against a server
 * whose state holds just a PadPresetManager, then works one manager directly from eight threads.
 * The fixture tests send JSON and read the outcome back through the list and active routes, so
 * they check what is stored as well as the reply. State lasts through a test, so the order of its
 * requests matters. The handlers refuse with status 200 and an error object, while requests
 * stopped earlier get 400, 405 or 422.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "pad_presets/builtin_presets.h"
#include "pad_presets/pad_preset_manager.h"
#include "server/app_state.h"
#include "support/test_server.h"

namespace tessaloom {
namespace {

using testing::make_request;
using testing::raw_request;
using testing::RawResponse;
using testing::TestServer;

// The preset routes need only the preset manager; a fresh one per test starts from the built-ins.
class PadPresetRoutes : public ::testing::Test {
protected:
    PadPresetRoutes() : server_(make_state()) {}

    static AppState make_state() {
        AppState state;
        state.pad_preset_manager = std::make_shared<PadPresetManager>();
        return state;
    }

    RawResponse send(const std::string& method, const std::string& target, const std::string& body = "") {
        std::map<std::string, std::string> headers{{"Host", "127.0.0.1:8001"}};
        if (!body.empty()) headers["Content-Type"] = "application/json";
        return raw_request(server_.port(), make_request(method, target, headers, body));
    }

    // Serves for handler refusals too, since these come with status 200.
    Json send_json(const std::string& method, const std::string& target, const std::string& body = "") {
        auto response = send(method, target, body);
        EXPECT_EQ(response.status, 200) << method << " " << target << ": " << response.body;
        return Json::parse(response.body);
    }

    // Builds a preset body that is valid by default. A bad_pad of 99 means none; another value
    // replaces the index of slot 3, so custom_preset("far", 16, 16) has the indices 0, 1, 2, 16, 4
    // and on to 15.
    static Json custom_preset(const std::string& id, std::size_t slot_count = 16, std::uint64_t bad_pad = 99) {
        Json slots = Json::array();
        for (std::size_t n = 0; n < slot_count; ++n) {
            // Index and role count from 0 and the pad name from 1: slot 0 is Pad 1 with note 36,
            // slot 15 is Pad 16 with note 51.
            slots.push_back({{"pad_index", n == 3 && bad_pad != 99 ? bad_pad : n},
                             {"pad_name", "Pad " + std::to_string(n + 1)},
                             {"role", "Role " + std::to_string(n)},
                             {"category", "Percussion"},
                             {"gm_note", 36 + n}});
        }
        // is_builtin goes out as true, and the save test expects it back as false.
        return {{"id", id},         {"name", "Custom " + id}, {"platform", "universal"},
                {"description", ""}, {"is_builtin", true},      {"slots", slots}};
    }

    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        const Json list = send_json("GET", "/api/pad-presets");
        for (const auto& preset : list["presets"]) ids.push_back(preset["id"]);
        return ids;
    }

    // The id is copied into the returned string before the temporary reply is destroyed at the end
    // of the statement.
    std::string active_id() { return send_json("GET", "/api/pad-presets/active")["preset"]["id"]; }

    TestServer server_;
};

// Kept in listing order, since tests compare the whole list: position 0 is the default active
// preset, position 5 is trap-808-lead, and custom presets start at position 7.
const std::vector<std::string> builtin_ids = {"mpc-standard",   "mpc-808-adjacent", "fl-fpc-standard",
                                              "logic-dmd-standard", "live-drum-rack", "trap-808-lead",
                                              "boombap-classic"};

TEST_F(PadPresetRoutes, FreshStartListsTheBuiltinsWithStandardActive) {
    auto response = send("GET", "/api/pad-presets");
    ASSERT_EQ(response.status, 200);
    const auto reply = Json::parse(response.body);
    std::vector<std::string> keys;
    // Collects the keys in reply order, so the test also fixes the order of the fields.
    for (const auto& [key, value] : reply.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "presets", "active_id", "active_preset"}));
    EXPECT_EQ(reply["status"], "success");
    EXPECT_EQ(listed_ids(), builtin_ids);
    EXPECT_EQ(reply["active_id"], "mpc-standard");
    const Json standard = records::encode(pad_presets::get_builtin_presets().front());
    EXPECT_EQ(reply["active_preset"], standard);
    EXPECT_EQ(reply["presets"][0], standard);

    const auto active = send_json("GET", "/api/pad-presets/active");
    EXPECT_EQ(active.dump(), Json({{"status", "success"}, {"preset", standard}}).dump());
}

TEST_F(PadPresetRoutes, SaveStoresCustomPresetsAfterTheBuiltins) {
    auto saved = send_json("POST", "/api/pad-presets", custom_preset("mine").dump());
    EXPECT_EQ(saved["status"], "success");
    EXPECT_EQ(saved["preset"]["id"], "mine");
    EXPECT_EQ(saved["preset"]["is_builtin"], false);  // sent as true

    send_json("POST", "/api/pad-presets", custom_preset("other").dump());
    Json changed = custom_preset("mine");
    changed["name"] = "Second";
    // Saving an existing custom id drops the old entry and adds the new one at the end: saving
    // mine, other, mine leaves other at 7 and mine at 8, so 7 built-ins and 2 custom presets make
    // 9.
    send_json("POST", "/api/pad-presets", changed.dump());

    auto list = send_json("GET", "/api/pad-presets");
    ASSERT_EQ(list["presets"].size(), 9u);
    EXPECT_EQ(list["presets"][7]["id"], "other");
    EXPECT_EQ(list["presets"][8]["id"], "mine");
    EXPECT_EQ(list["presets"][8]["name"], "Second");
    EXPECT_EQ(list["active_id"], "mpc-standard");  // saving never changes it
}

TEST_F(PadPresetRoutes, SaveRefusals) {
    struct Case {
        Json preset;
        std::string message;
    };
    const Case cases[] = {
        {custom_preset("short", 15), "A Pad Topography Preset must define exactly 16 pad slots."},
        {custom_preset("long", 17), "A Pad Topography Preset must define exactly 16 pad slots."},
        {custom_preset("far", 16, 16), "Pad index must be 0-15"},
    };
    // These bodies fit the record, so they reach the handler, which answers with status 200 and a
    // message.
    for (const auto& c : cases) {
        auto reply = send_json("POST", "/api/pad-presets", c.preset.dump());
        EXPECT_EQ(reply.dump(), Json({{"status", "error"}, {"message", c.message}}).dump());
    }
    EXPECT_EQ(listed_ids(), builtin_ids);

    // Bodies that do not fit the record never reach the handler.
    Json no_slots = custom_preset("x");
    no_slots.erase("slots");
    EXPECT_EQ(send("POST", "/api/pad-presets", no_slots.dump()).status, 422);
    Json big_note = custom_preset("x");
    big_note["slots"][0]["gm_note"] = 300;
    EXPECT_EQ(send("POST", "/api/pad-presets", big_note.dump()).status, 422);
    // Text that is not complete JSON gets 400, while valid JSON of the wrong shape gets 422.
    EXPECT_EQ(send("POST", "/api/pad-presets", "{\"id\":").status, 400);
}

TEST_F(PadPresetRoutes, SetActive) {
    auto set = send_json("POST", "/api/pad-presets/active", R"({"id":"boombap-classic","extra":1})");
    EXPECT_EQ(set["status"], "success");
    EXPECT_EQ(set["preset"]["id"], "boombap-classic");
    EXPECT_EQ(active_id(), "boombap-classic");
    EXPECT_EQ(send_json("GET", "/api/pad-presets")["active_id"], "boombap-classic");

    auto missing = send_json("POST", "/api/pad-presets/active", R"({"id":"nope"})");
    EXPECT_EQ(missing.dump(), R"({"status":"error","message":"Preset 'nope' not found"})");
    // A failed choice keeps the earlier one.
    EXPECT_EQ(active_id(), "boombap-classic");

    EXPECT_EQ(send("POST", "/api/pad-presets/active", R"({"name":"x"})").status, 422);
}

TEST_F(PadPresetRoutes, DeleteCustomPresets) {
    send_json("POST", "/api/pad-presets", custom_preset("mine").dump());
    send_json("POST", "/api/pad-presets", custom_preset("my preset").dump());
    send_json("POST", "/api/pad-presets/active", R"({"id":"mine"})");

    // Not the active one: the active id stays.
    auto spaced = send_json("DELETE", "/api/pad-presets/my%20preset");
    // The %20 in the address is decoded before the lookup, so the id in the reply has a space.
    EXPECT_EQ(spaced.dump(), R"({"status":"success","deleted_id":"my preset"})");
    EXPECT_EQ(active_id(), "mine");

    // The active one: "mpc-standard" takes over.
    EXPECT_EQ(send_json("DELETE", "/api/pad-presets/mine")["status"], "success");
    EXPECT_EQ(active_id(), "mpc-standard");
    EXPECT_EQ(listed_ids(), builtin_ids);

    EXPECT_EQ(send_json("DELETE", "/api/pad-presets/mine").dump(),
              R"({"status":"error","message":"Preset 'mine' not found"})");
    EXPECT_EQ(send_json("DELETE", "/api/pad-presets/mpc-standard").dump(),
              R"({"status":"error","message":"Builtin presets cannot be deleted."})");
}

// A custom preset may carry the id of a built-in. The list then shows both, the built-in at 5 and
// the custom one at 7, and the operations differ in which they mean: choosing takes the built-in,
// deleting takes the custom one.
TEST_F(PadPresetRoutes, CustomPresetSharingABuiltinId) {
    send_json("POST", "/api/pad-presets", custom_preset("trap-808-lead").dump());
    auto ids = listed_ids();
    ASSERT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids[5], "trap-808-lead");
    EXPECT_EQ(ids[7], "trap-808-lead");

    // Lookups find the built-in.
    auto set = send_json("POST", "/api/pad-presets/active", R"({"id":"trap-808-lead"})");
    EXPECT_EQ(set["preset"]["is_builtin"], true);
    EXPECT_EQ(set["preset"]["name"], "Modern Trap & 808 Heavy");

    // Deleting the custom copy leaves the built-in of that id active.
    EXPECT_EQ(send_json("DELETE", "/api/pad-presets/trap-808-lead").dump(),
              R"({"status":"success","deleted_id":"trap-808-lead"})");
    EXPECT_EQ(active_id(), "trap-808-lead");
    // With the custom copy gone, the id now means the built-in alone, so the same request is
    // refused.
    EXPECT_EQ(send_json("DELETE", "/api/pad-presets/trap-808-lead")["message"], "Builtin presets cannot be deleted.");
}

// The id gives the same address as the route for the active preset, which takes GET and POST but
// not DELETE, hence 405. The preset itself stays stored.
TEST_F(PadPresetRoutes, APresetCalledActiveCannotBeDeletedThroughTheRoute) {
    send_json("POST", "/api/pad-presets", custom_preset("active").dump());
    EXPECT_EQ(listed_ids().back(), "active");
    auto response = send("DELETE", "/api/pad-presets/active");
    EXPECT_EQ(response.status, 405);
    EXPECT_EQ(listed_ids().back(), "active");
}

// Eight threads run 200 rounds each on two shared ids, four threads per id, so saves, choices and
// deletes of the same preset can overlap.
TEST(PadPresetManagerThreads, ConcurrentSavesDeletesAndReadsStayConsistent) {
    PadPresetManager manager;
    PadTopographyPreset preset = pad_presets::get_builtin_presets().front();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread changes its own copy of preset, hence the capture by value and mutable;
        // manager is shared by reference and outlives the joins.
        threads.emplace_back([&manager, preset, t]() mutable {
            preset.id = "custom-" + std::to_string(t % 2);
            for (int i = 0; i < 200; ++i) {
                // A failed ASSERT returns from the lambda and ends just this thread's rounds. The
                // results of the next two calls are dropped because another thread may already
                // have deleted the id.
                ASSERT_TRUE(manager.save_custom(preset).ok());
                (void)manager.set_active(preset.id);
                (void)manager.delete_custom(preset.id);
                const auto active = manager.get_active();
                ASSERT_EQ(active.slots.size(), 16u);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // In each thread a save is followed by a delete of the same id, so no custom preset should
    // remain after the joins, and the active one has fallen back to the default.
    for (const auto& p : manager.list_all()) EXPECT_TRUE(p.is_builtin) << p.id;
    EXPECT_EQ(manager.get_active().id, "mpc-standard");
}

}  // namespace
}  // namespace tessaloom
