// Reading the JSON out of a language model's text. Local models wrap their answer in reasoning
// blocks and Markdown fences and now and then leave a trailing comma or drop the last brace,
// so the reader cuts those away and repairs the two slips before it gives up.
#include <algorithm>

#include "base/unicode_text.h"
#include "llm_client/llm_client.h"

namespace tessaloom {

namespace {

constexpr std::string_view think_open = "<think>";
constexpr std::string_view think_close = "</think>";
constexpr std::string_view fence = "```";
// How much of the model's text a parse failure quotes.
constexpr std::size_t excerpt_bytes = 120;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size())) {
        text.replace(position, from.size(), to);
    }
    return text;
}

bool parse_into(const std::string& text, Json& out) {
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return false;
    out = std::move(parsed);
    return true;
}

// The first `limit` bytes, cut back to a character boundary and always valid UTF-8.
std::string excerpt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return unicode::to_valid_utf8(text);
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return unicode::to_valid_utf8(text.substr(0, cut));
}

}  // namespace

Result<Json> LlmClient::extract_json(std::string_view text) {
    std::string body(text);

    // A reasoning block is dropped only when it is closed; an open one may hold the answer.
    const auto open = body.find(think_open);
    const auto close = body.find(think_close);
    if (open != std::string::npos && close != std::string::npos) {
        body = body.substr(0, open) + body.substr(close + think_close.size());
    }

    // A fenced block: what follows the first fence, without its language tag line, up to the
    // next fence.
    if (const auto first = body.find(fence); first != std::string::npos) {
        body = body.substr(first + fence.size());
        if (const auto line_end = body.find('\n'); line_end != std::string::npos) body = body.substr(line_end + 1);
        if (const auto second = body.find(fence); second != std::string::npos) body = body.substr(0, second);
    }
    const std::string cleaned = body;

    const auto brace = body.find('{');
    const auto bracket = body.find('[');
    const auto start = std::min(brace, bracket);
    if (start == std::string::npos) return fail(no_json_in_output_message);
    std::string candidate(unicode::trim(std::string_view(body).substr(start)));

    Json value;
    if (parse_into(candidate, value)) return value;

    candidate = replace_all(std::move(candidate), ",\n}", "\n}");
    candidate = replace_all(std::move(candidate), ",\n]", "\n]");
    if (parse_into(candidate, value)) return value;

    const auto opening = std::count(candidate.begin(), candidate.end(), '{');
    const auto closing = std::count(candidate.begin(), candidate.end(), '}');
    if (opening > closing) {
        candidate.append(static_cast<std::size_t>(opening - closing), '}');
        if (parse_into(candidate, value)) return value;
    }

    return fail("Failed to parse JSON from LLM: " + excerpt(cleaned, excerpt_bytes));
}

}  // namespace tessaloom
