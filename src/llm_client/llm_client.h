#pragma once
// Client of the user's local language-model server (LM Studio, Ollama or any server with an
// OpenAI-style interface). One instance is built at start-up and shared through AppState.
//
// Threads: immutable after construction; every operation may be called from any number of
// engine workers at once without a lock (see HttpClient).
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "llm_client/http_client.h"
#include "result.h"

namespace tessaloom {

struct LlmClientSettings {
    // A model may think for minutes before it answers a chat request.
    std::chrono::milliseconds request_timeout{300'000};
    // Model discovery only proves that a server answers; a healthy one lists its models at once.
    std::chrono::milliseconds model_list_timeout{5'000};
    std::size_t max_reply_bytes = 16u * 1024u * 1024u;
};

inline constexpr const char* empty_llm_url_message = "LLM URL cannot be empty";
inline constexpr const char* llm_unreachable_message =
    "Unable to reach LLM server. Ensure LM Studio or Ollama is running and has a model loaded.";

class LlmClient {
public:
    // Cheap: no network traffic, nothing that can fail.
    LlmClient();
    // Tests shorten the time-outs here.
    explicit LlmClient(LlmClientSettings settings);

    // Asks the server at `base_url` for its model names, trying the address variants in order
    // (see model_list_addresses) and stopping at the first list that names a model. Fails with
    // "LLM URL cannot be empty", or the last failure in address order, or the unreachable text
    // when the servers answered only with bodies that name no model.
    Result<std::vector<std::string>> test_connection(std::string_view base_url) const;

    const HttpClient& http() const { return http_; }
    const LlmClientSettings& settings() const { return settings_; }

private:
    LlmClientSettings settings_;
    HttpClient http_;
};

// White space trimmed from both ends, then every trailing "/" removed.
std::string normalise_base_address(std::string_view base_url);

// The model-list addresses for a normalised base, in the order they are tried: the base as
// given, then the base with "localhost" and "127.0.0.1" swapped (only one of the two, and only
// when it names one). A base ending in "/v1" gives "{base}/models" and the Ollama tags route on
// the base without "/v1"; any other base gives "/v1/models", "/models" and "/api/tags".
std::vector<std::string> model_list_addresses(const std::string& normalised_base);

// The model names of a list reply, in reply order, each once: every text "id" of the "data"
// list (OpenAI style), then every "name" (or, without a "name", "model") text of the "models"
// list (Ollama).
std::vector<std::string> model_names_from_list_reply(const Json& reply);

}  // namespace tessaloom
