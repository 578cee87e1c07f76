/*
 * Lets the fake server play a model that picks sounds by file name. The responder takes the user
 * prompt out of the request body, reads its candidate lines into a list indexed by ID, then looks
 * each wanted file up there and answers with the IDs it finds.
 */
#include "support/fake_model.h"

#include <nlohmann/json.hpp>

namespace tessaloom::testing {

std::string chat_user_prompt(const std::string& chat_body) {
    const auto body = nlohmann::ordered_json::parse(chat_body, nullptr, false);
    // Text that is not JSON parses to a discarded value, which fails the object test and gives an
    // empty prompt.
    if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array()) return {};
    for (const auto& message : body["messages"]) {
        if (message.value("role", std::string()) == "user") return message.value("content", std::string());
    }
    return {};
}

std::vector<std::string> prompt_candidate_files(const std::string& prompt) {
    std::vector<std::string> files;
    const std::string file_mark = " | File:";
    const std::string category_mark = " | Cat:";
    std::size_t start = 0;
    while (start < prompt.size()) {
        auto end = prompt.find('\n', start);
        if (end == std::string::npos) end = prompt.size();
        const std::string line = prompt.substr(start, end - start);
        start = end + 1;
        if (line.rfind("ID:", 0) != 0) continue;
        const auto file = line.find(file_mark);
        const auto category = line.find(category_mark);
        if (file == std::string::npos || category == std::string::npos) continue;
        const auto id = std::stoul(line.substr(3, file - 3));
        // The line "ID:2 | File:kick.wav | Cat:Drum" puts kick.wav in slot 2; slots 0 and 1 stay
        // empty until their own lines come.
        if (files.size() <= id) files.resize(id + 1);
        files[id] = line.substr(file + file_mark.size(), category - file - file_mark.size());
    }
    return files;
}

FakeResponder choosing_model(std::string kit_name, std::vector<std::string> files) {
    return [kit_name, files](const ReceivedRequest& request) {
        const auto candidates = prompt_candidate_files(chat_user_prompt(request.body));
        nlohmann::ordered_json ids = nlohmann::ordered_json::array();
        for (const auto& wanted : files) {
            for (std::size_t id = 0; id < candidates.size(); ++id) {
                // The first match wins, so of two candidates with one name the lower ID is chosen.
                if (candidates[id] == wanted) {
                    ids.push_back(id);
                    break;
                }
            }
        }
        const nlohmann::ordered_json answer = {{"kit_name", kit_name}, {"selected_ids", ids}};
        return FakeReply::json(200, FakeLlmServer::chat_completion_body(answer.dump()));
    };
}

}  // namespace tessaloom::testing
