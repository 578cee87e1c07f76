#pragma once
// Client of the user's local language-model server (LM Studio, Ollama or any server with an
// OpenAI-style interface). One instance is built at start-up and shared through AppState.
//
// Threads: immutable after construction; every operation may be called from any number of
// engine workers at once without a lock (see HttpClient).
#include <chrono>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/json.h"
#include "base/lowered_texts.h"
#include "base/result.h"
#include "net/http_client.h"
#include "records/sample_info.h"

namespace tessaloom {

struct LlmClientSettings {
    // A model may think for minutes before it answers a chat request.
    std::chrono::milliseconds request_timeout{300'000};
    // Model discovery only proves that a server answers; a healthy one lists its models at once.
    std::chrono::milliseconds model_list_timeout{5'000};
    std::size_t max_reply_bytes = 16u * 1024u * 1024u;
};

inline constexpr const char* empty_llm_url_message = "LLM URL cannot be empty";
inline constexpr const char* no_llm_candidates_message = "No eligible samples available for LLM selection";
inline constexpr const char* empty_llm_response_message = "Empty response from LLM";
inline constexpr const char* no_json_in_output_message = "No JSON object or array found in output";
inline constexpr const char* not_sixteen_ids_message = "Model must choose 16 distinct sample IDs";
// The kit name when the model's answer has no text "kit_name".
inline constexpr const char* unnamed_model_kit_name = "Vavad Erude";
inline constexpr const char* llm_system_message = "You output strictly valid JSON objects.";
inline constexpr double llm_temperature = 0.85;
// The most sounds one prompt lists, whatever the library size, so the prompt stays small enough
// for a local model's context.
inline constexpr std::size_t max_llm_candidates = 130;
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

    // The model's choice of a kit: its name and sixteen distinct pool positions.
    struct KitChoice {
        std::string kit_name;
        std::vector<std::size_t> picks;  // pool positions, in the order the model listed them
    };

    // Lets the model at `base_url` choose sixteen sounds of `pool` and name the kit: at most 130
    // candidates (select_diverse_candidate_indices) are listed in one chat-completions prompt;
    // one POST to "{base}/v1/chat/completions" ("{base}/chat/completions" when the base ends in
    // "/v1"), and after a 404 of the first form one retry at "{base}/chat/completions". Waits
    // up to the request time-out per exchange and holds no lock meanwhile. Every failure is a
    // text: no candidates, the HTTP client's error (unreachable, time-out, bad address, a body
    // that is not JSON), "LLM returned HTTP {code reason}", "Empty response from LLM",
    // extract_json's failures, or "Model must choose 16 distinct sample IDs".
    Result<KitChoice> generate_kit(std::string_view model_name, std::string_view base_url, std::string_view vibe,
                                   std::string_view kit_type, bool mpce, const std::vector<SampleInfo>& pool,
                                   const std::unordered_set<std::string>& recent, std::mt19937_64& random,
                                   const PoolLookups& lookups = {}) const;

    // At most 130 pool positions for the model to choose from, in presentation order: the pool
    // (negatively rated sounds left out) scored by rating, recent use and vibe words plus a
    // random term in [0, 10), sorted into ten instrument buckets, taken by per-bucket quotas
    // (percussion kits have their own) and then filled up in bucket order. When that leaves
    // nothing, the first positions of the pool unfiltered. No I/O.
    static std::vector<std::size_t> select_diverse_candidate_indices(const std::vector<SampleInfo>& pool,
                                                                     std::string_view vibe, std::string_view kit_type,
                                                                     const std::unordered_set<std::string>* recent,
                                                                     std::mt19937_64& random,
                                                                     const PoolLookups& lookups = {});

    // The family select_diverse_candidate_indices sorts a sample into, from its lower-cased
    // category and file name (an index below 10).
    static std::uint8_t candidate_bucket(std::string_view lower_category, std::string_view lower_name);

    // The JSON value in a model's text: a think block and a code fence are cut away, the value
    // starts at the first "{" or "[", and a trailing comma before a closing bracket or missing
    // closing braces are repaired. Fails with "No JSON object or array found in output" or
    // "Failed to parse JSON from LLM: {first 120 bytes}". Pure.
    static Result<Json> extract_json(std::string_view text);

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

// ---- The pieces of a kit-selection request, exposed for tests ----

// The chat address of a base: normalised, then "{base}/chat/completions" when it ends in "/v1",
// else "{base}/v1/chat/completions". The host is used as given.
std::string chat_completions_address(std::string_view base_url);

// One line per candidate, in list order, each ending in a line break:
// "ID:{list position} | File:{filename} | Cat:{category} | Dur:{0.00}s | Note:{note} | BPM:{bpm} | B:{0.0}".
std::string candidate_lines(const std::vector<SampleInfo>& pool, const std::vector<std::size_t>& candidates);

// The user prompt: the vibe followed by the built-in skills text as the style, the kit
// architecture ("64-Zone MPCe 8x8 Mode" or "16-Pad Standard", and the kit type), the
// instructions and the candidate lines.
std::string kit_selection_prompt(std::string_view vibe, std::string_view kit_type, bool mpce,
                                 std::string_view candidate_lines);

// {"model", "messages": [system, user], "temperature": 0.85}, keys in that order.
Json chat_request_body(std::string_view model_name, std::string_view prompt);

// The picks of a parsed answer: each element of "selected_ids" that is a JSON integer from 0 to
// below the number of candidates, mapped to its candidate's pool position; repeats and every
// other element are dropped.
std::vector<std::size_t> picks_from_answer(const Json& answer, const std::vector<std::size_t>& candidates);

}  // namespace tessaloom
