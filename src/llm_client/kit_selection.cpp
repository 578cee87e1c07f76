// Kit selection by the user's language model: the candidate list, the prompt, the chat exchange
// and the checks on the model's answer.
#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <unordered_set>

#include "base/random_source.h"
#include "base/unicode_text.h"
#include "llm_client/kit_skills_text.h"
#include "llm_client/llm_client.h"

namespace tessaloom {

namespace {

// generate_kit accepts only this many distinct picks. The prompt spells out the number 16 in its
// own text, so the two must change together or every obedient answer is refused.
constexpr std::size_t kit_size = 16;

// Instrument families in their fixed order (the fill pass walks them like this).
enum Bucket : std::size_t { kick, snare, clap, bass, hat, cymbal, perc, vocal, synth, other, bucket_count };

// The count is an upper limit: a family with fewer samples gives what it has, and the fill pass
// hands the unused places to other samples.
struct Quota {
    Bucket bucket;
    std::size_t count;
};

// Both quota sets add up to 130, so a library with every family well stocked is shown evenly.
constexpr std::array<Quota, 4> percussion_quotas{{{perc, 45}, {clap, 25}, {cymbal, 20}, {other, 40}}};
// The family `other` has no share here, so its samples reach a standard kit's list only through
// the fill pass, which comes to them last.
constexpr std::array<Quota, 9> standard_quotas{{{kick, 15},
                                                {snare, 15},
                                                {clap, 10},
                                                {bass, 15},
                                                {hat, 15},
                                                {cymbal, 10},
                                                {perc, 25},
                                                {vocal, 10},
                                                {synth, 15}}};

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return contains(text, word); });
}

// The vibe lower-cased and split at every character that is not a letter or digit; pieces of
// three bytes or more, in order.
std::vector<std::string> vibe_words(std::string_view vibe) {
    const std::string lower = unicode::to_lower(vibe);
    std::vector<std::string> words;
    std::string piece;
    // The length is counted in bytes, not letters. "lo-fi 808 drums" gives "808" and "drums",
    // because "lo" and "fi" have two bytes each, while two Cyrillic letters take four bytes and
    // are kept.
    auto flush = [&] {
        if (piece.size() > 2) words.push_back(piece);
        piece.clear();
    };
    std::size_t position = 0;
    while (position < lower.size()) {
        // next_code_point moves `position` past the character, so the start is remembered to copy
        // all bytes of a multi-byte letter and not just the first.
        const std::size_t start = position;
        if (unicode::is_alphanumeric(unicode::next_code_point(lower, position))) {
            piece.append(lower, start, position - start);
        } else {
            flush();
        }
    }
    // A word that ends the text has no separator after it and would be lost without this last
    // flush.
    flush();
    return words;
}

// The first family whose test matches; c is the lower-cased category, f the lower-cased file
// name.
Bucket bucket_of(std::string_view c, std::string_view f) {
    // The order of the tests decides when several match: category "percussion" with the name
    // "clap_01.wav" ends in clap, because perc is tested near the end. Moving a line therefore
    // moves samples between families and changes which quota they use.
    if (contains(c, "kick") || contains(f, "kick")) return kick;
    if (contains(c, "snare") || contains(f, "snare")) return snare;
    if (contains_any(c, {"clap", "snap"}) || contains(f, "clap")) return clap;
    if (contains_any(c, {"808", "bass", "sub"})) return bass;
    if (contains_any(c, {"hat", "hihat"}) || contains(f, "hh_")) return hat;
    if (contains_any(c, {"cymbal", "crash", "ride"})) return cymbal;
    if (contains_any(c, {"vox", "vocal"}) || contains(f, "vox")) return vocal;
    if (contains_any(c, {"synth", "lead", "pad", "keys"}) || contains(f, "chord")) return synth;
    if (contains(c, "perc") || contains_any(f, {"perc", "shaker", "conga", "tom"})) return perc;
    return other;
}

// `position` is an index into the pool, not into a bucket, so entries can be trimmed and reordered
// without losing their sample.
struct Scored {
    std::size_t position;
    double score;
};

std::string format_number(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The size test must come first: for a text shorter than the suffix the subtraction would wrap
// around and substr would throw.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The content text of a chat-completions reply: choices[0].message.content, when it is a text.
const std::string* reply_content(const Json& reply) {
    // Each level is checked for its type before it is entered, so a reply of another shape gives
    // null instead of an exception. The result points into `reply`, which must outlive it; an
    // empty content text is still a non-null result.
    if (!reply.is_object()) return nullptr;
    auto choices = reply.find("choices");
    if (choices == reply.end() || !choices->is_array() || choices->empty()) return nullptr;
    const Json& first = choices->front();
    if (!first.is_object()) return nullptr;
    auto message = first.find("message");
    if (message == first.end() || !message->is_object()) return nullptr;
    auto content = message->find("content");
    if (content == message->end() || !content->is_string()) return nullptr;
    return &content->get_ref<const std::string&>();
}

}  // namespace

// Scores each sample that is not rated below zero, keeps the best of each family, takes them by
// quota and then fills up in family order. The result holds positions in `pool`, grouped by family
// and not by overall score. The lookups only save work: a missing list, or one whose size differs
// from the pool's, is replaced by working the values out from the sample records.
std::vector<std::size_t> LlmClient::select_diverse_candidate_indices(const std::vector<SampleInfo>& pool,
                                                                     std::string_view vibe, std::string_view kit_type,
                                                                     const std::unordered_set<std::string>* recent,
                                                                     std::mt19937_64& random,
                                                                     const PoolLookups& lookups) {
    const std::vector<std::string> words = vibe_words(vibe);
    constexpr double noise_span = 10.0;
    const std::vector<LoweredTexts>* texts =
        lookups.texts && lookups.texts->size() == pool.size() ? lookups.texts : nullptr;
    const std::vector<char>* recent_flags =
        lookups.recently_used && lookups.recently_used->size() == pool.size() ? lookups.recently_used : nullptr;

    // These counts belong to one particular set of words, so the words of this vibe are passed
    // along with the pool size before the counts are used.
    const bool hits = lookups.has_word_hits(words, pool.size());
    const bool families = lookups.candidate_buckets && lookups.candidate_buckets->size() == pool.size();
    std::array<std::vector<Scored>, bucket_count> buckets;
    std::array<std::optional<Scored>, bucket_count> cutoffs;
    // Higher scores rank first and the lower pool position wins a tie. nth_element leaves its
    // parts unordered, so this tie rule is what makes the kept entries independent of how the
    // library arranges them.
    const auto before = [](const Scored& a, const Scored& b) {
        return a.score > b.score || (!(b.score > a.score) && a.position < b.position);
    };
    // With the pool's numbers the scan reads no sample record: a large pool's records are far
    // apart in memory.
    const PoolNumbers* numbers =
        lookups.numbers && lookups.numbers->rating.size() == pool.size() ? lookups.numbers : nullptr;
    // Only the best max_llm_candidates of a bucket can ever be listed, so a full bucket keeps
    // just those, and a later entry that does not rank before the last of them is never kept
    // (the order is total: no two entries compare equal).
    auto keep = [&](std::size_t bucket, const Scored& entry) {
        // Trimming only at twice the limit spreads the cost of nth_element over many entries. With
        // a limit of 2, the scores 5, 9, 1, 7 are cut to 9 and 7 and the cutoff becomes 7; a later
        // 6 is dropped at once and a later 8 is added. max_element finds the worst kept entry
        // here, since `before` puts better ones first.
        if (cutoffs[bucket] && !before(entry, *cutoffs[bucket])) return;
        std::vector<Scored>& members = buckets[bucket];
        members.push_back(entry);
        if (members.size() == 2 * max_llm_candidates) {
            std::nth_element(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(max_llm_candidates),
                             members.end(), before);
            members.resize(max_llm_candidates);
            cutoffs[bucket] = *std::max_element(members.begin(), members.end(), before);
        }
    };
    if (numbers && recent_flags && hits && families) {
        // Everything from the pool's lists, read in order.
        const std::int32_t* ratings = numbers->rating.data();
        const char* recent_of = recent_flags->data();
        const std::uint8_t* name_hits = lookups.name_word_hits->data();
        const std::uint8_t* folder_hits = lookups.folder_word_hits->data();
        const std::uint8_t* family_of = lookups.candidate_buckets->data();
        for (std::size_t position = 0; position < pool.size(); ++position) {
            const std::int32_t rating = ratings[position];
            // Samples rated below zero are skipped before the noise is drawn. Both scans draw
            // noise once for each remaining sample in pool order, so for the same generator state
            // they give the same scores; drawing earlier in one of them would break that.
            if (rating < 0) continue;
            // A sample with a positive rating, used recently, with one word hit in its name and
            // one in its folder scores 35 - 80 + 20 + 30 = 5 before noise. Recent use is thus a
            // heavy penalty but no exclusion: such samples still fill a family that has little
            // else.
            double score = rating > 0 ? 35.0 : 0.0;
            if (recent_of[position]) score -= 80.0;
            score += 20.0 * name_hits[position] + 30.0 * folder_hits[position];
            score += uniform_noise(random, noise_span);
            keep(family_of[position], Scored{position, score});
        }
    } else {
        std::string own_c;
        std::string own_f;
        std::string own_d;
        for (std::size_t position = 0; position < pool.size(); ++position) {
            const SampleInfo& sample = pool[position];
            const std::int32_t rating = numbers ? numbers->rating[position] : sample.rating;
            if (rating < 0) continue;
            // Lower-casing is the costly part of this scan, so it is done only when the word tests
            // or the family test will read the texts. With both counted hits and families given,
            // the strings stay empty and nothing looks at them.
            if (!texts && (!hits || !families)) {
                own_c = unicode::to_lower(sample.category_heuristic);
                own_f = unicode::to_lower(sample.filename);
                own_d = sample.folder_path ? unicode::to_lower(*sample.folder_path) : std::string();
            }
            const std::string& c = texts ? (*texts)[position].category : own_c;
            const std::string& f = texts ? (*texts)[position].name : own_f;
            const std::string& d = texts ? (*texts)[position].folder : own_d;

            double score = rating > 0 ? 35.0 : 0.0;
            // The flags are preferred because they need neither a hash lookup nor the sample's
            // path; without them the path is looked up in `recent`, which may be null and then
            // counts as no recent use.
            const bool recently_used = recent_flags ? (*recent_flags)[position] != 0
                                                    : recent && recent->count(sample.filepath) != 0;
            if (recently_used) score -= 80.0;
            // Whole numbers add up exactly in any order, so counted hits give the same sum.
            if (hits) {
                score += 20.0 * (*lookups.name_word_hits)[position] + 30.0 * (*lookups.folder_word_hits)[position];
            } else {
                // A word counts once per text however often it occurs there, but a word repeated
                // in the vibe is in the list twice and scores twice.
                for (const std::string& word : words) {
                    if (contains(f, word)) score += 20.0;
                    if (contains(d, word)) score += 30.0;
                }
            }
            score += uniform_noise(random, noise_span);
            keep(families ? (*lookups.candidate_buckets)[position] : static_cast<std::size_t>(bucket_of(c, f)),
                 Scored{position, score});
        }
    }
    // Positions rise within a bucket, so ordering equal scores by position is the order a stable
    // sort keeps.
    for (auto& bucket : buckets) {
        // A bucket can hold nearly twice the limit at this point, as it is cut only on reaching
        // it. The passes below take entries from the front, so they need the best first.
        const std::size_t kept = std::min(bucket.size(), max_llm_candidates);
        std::partial_sort(bucket.begin(), bucket.begin() + static_cast<std::ptrdiff_t>(kept), bucket.end(), before);
        bucket.resize(kept);
    }

    std::vector<std::size_t> list;
    std::unordered_set<std::size_t> taken;
    auto take = [&](const Scored& entry) {
        list.push_back(entry.position);
        taken.insert(entry.position);
    };
    // This pass does not test max_llm_candidates, so a quota set must not add up to more than that
    // limit. Each family may appear only once in a set, since `taken` is not consulted here and a
    // repeated family would list its samples twice.
    auto quota_pass = [&](const auto& quotas) {
        for (const Quota& quota : quotas) {
            const auto& bucket = buckets[quota.bucket];
            for (std::size_t i = 0; i < bucket.size() && i < quota.count; ++i) take(bucket[i]);
        }
    };
    if (kit_type == "percussion") {
        quota_pass(percussion_quotas);
    } else {
        quota_pass(standard_quotas);
    }
    // The break leaves only the inner loop; once the list is full, each remaining bucket stops at
    // its first entry. With 20 kicks and nothing else, the standard quota takes 15 and this pass
    // adds the other 5 while there is room.
    for (const auto& bucket : buckets) {
        for (const Scored& entry : bucket) {
            if (list.size() >= max_llm_candidates) break;
            if (!taken.count(entry.position)) take(entry);
        }
    }

    // No entry was scored, which means that each sample is rated below zero or the pool is empty.
    // Disliked samples are then offered in pool order rather than none at all; an empty pool still
    // gives an empty list.
    if (list.empty()) {
        const std::size_t count = std::min(pool.size(), max_llm_candidates);
        for (std::size_t position = 0; position < count; ++position) list.push_back(position);
    }
    return list;
}

std::uint8_t LlmClient::candidate_bucket(std::string_view lower_category, std::string_view lower_name) {
    // The number is the family's place in the enum, 0 for kick to 9 for other, and is used as a
    // direct index into the buckets. Reordering the enum changes the meaning of numbers worked out
    // earlier.
    return static_cast<std::uint8_t>(bucket_of(lower_category, lower_name));
}

std::string chat_completions_address(std::string_view base_url) {
    // generate_kit passes a base that is already normalised, so normalising twice must give the
    // same text as normalising once.
    const std::string base = normalise_base_address(base_url);
    if (ends_with(base, "/v1")) return base + "/chat/completions";
    return base + "/v1/chat/completions";
}

std::string candidate_lines(const std::vector<SampleInfo>& pool, const std::vector<std::size_t>& candidates) {
    std::string lines;
    // The ID shown to the model is the place in `candidates`, not in the pool: for candidates 40
    // and 7, ID 0 is pool sample 40 and ID 1 is sample 7. picks_from_answer must get the same
    // unchanged list to translate back.
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const SampleInfo& sample = pool.at(candidates[k]);
        lines += "ID:" + std::to_string(k) + " | File:" + sample.filename + " | Cat:" + sample.category_heuristic +
                 " | Dur:" + format_number("%.2f", sample.duration) + "s | Note:" + sample.note +
                 " | BPM:" + std::to_string(sample.bpm) + " | B:" + format_number("%.1f", sample.brightness) + "\n";
    }
    return lines;
}

std::string kit_selection_prompt(std::string_view vibe, std::string_view kit_type, bool mpce,
                                 std::string_view candidate_lines) {
    std::string style(vibe);
    style += kit_skills_text();
    // The mode changes only this label; the model is asked for 16 samples in either mode.
    const char* mode_label = mpce ? "64-Zone MPCe 8x8 Mode" : "16-Pad Standard";

    std::string prompt;
    prompt += "You are an expert music producer, drum programmer, and sample curator building an MPC kit.\n";
    prompt += "The user wants this style: \"" + style + "\"\n";
    prompt += std::string("Kit architecture: ") + mode_label + " (" + std::string(kit_type) + ").\n";
    prompt += "\n";
    prompt += "Select EXACTLY 16 samples to build a cohesive, musically matched, non-clashing kit.\n";
    prompt += "Make sure to include foundational staples: at least 1 Kick, 1 Snare/Clap, 2 Hihats, and several "
              "Percussions.\n";
    prompt += "Prioritize crisp short one-shots (Dur <= 2.00s) for drum pads and avoid clashing instruments.\n";
    prompt += "Return strictly valid JSON with no markdown and no extra text:\n";
    prompt += "{\n";
    // The key names here and in the next line are the ones generate_kit and picks_from_answer look
    // up, so renaming one means changing both sides.
    prompt += "  \"kit_name\": \"Two Word Name\",\n";
    prompt += "  \"selected_ids\": [16 integer IDs from the list below]\n";
    prompt += "}\n";
    prompt += "\n";
    prompt += "Available sounds:\n";
    prompt += candidate_lines;
    return prompt;
}

Json chat_request_body(std::string_view model_name, std::string_view prompt) {
    Json body = Json::object();
    body["model"] = std::string(model_name);
    Json system = Json::object();
    system["role"] = "system";
    system["content"] = llm_system_message;
    Json user = Json::object();
    user["role"] = "user";
    user["content"] = std::string(prompt);
    body["messages"] = Json::array({std::move(system), std::move(user)});
    body["temperature"] = llm_temperature;
    return body;
}

// Turns the model's IDs into pool positions, in the model's order, and silently drops unusable
// ones. With candidates 40, 7, 12 the IDs 1, 1, 5, 0 give 7 and 40: the second 1 is a repeat and 5
// is out of range. An answer of the wrong shape gives an empty list, which generate_kit refuses by
// its count.
std::vector<std::size_t> picks_from_answer(const Json& answer, const std::vector<std::size_t>& candidates) {
    std::vector<std::size_t> picks;
    if (!answer.is_object()) return picks;
    auto ids = answer.find("selected_ids");
    if (ids == answer.end() || !ids->is_array()) return picks;
    for (const Json& id : *ids) {
        // Only a JSON integer counts: 3.0, "3" and -1 are not candidate IDs.
        std::size_t k = 0;
        // The unsigned test comes first because is_number_integer is also true for unsigned
        // values, and one above the signed 64-bit range would not survive the conversion. The
        // range is checked before narrowing to size_t, so a huge ID cannot be cut down to a valid
        // one.
        if (id.is_number_unsigned()) {
            const auto value = id.get<std::uint64_t>();
            if (value >= candidates.size()) continue;
            k = static_cast<std::size_t>(value);
        } else if (id.is_number_integer()) {
            const auto value = id.get<std::int64_t>();
            if (value < 0 || static_cast<std::uint64_t>(value) >= candidates.size()) continue;
            k = static_cast<std::size_t>(value);
        } else {
            continue;
        }
        const std::size_t position = candidates[k];
        if (std::find(picks.begin(), picks.end(), position) == picks.end()) picks.push_back(position);
    }
    return picks;
}

// Runs the whole exchange: choose candidates, build the prompt, post it, unwrap the reply and
// check the picks. Failures it detects come back as an error result, and an unsuitable answer is
// not asked for again. The picks returned are positions in `pool`, so they hold only while the
// pool keeps its order.
Result<LlmClient::KitChoice> LlmClient::generate_kit(std::string_view model_name, std::string_view base_url,
                                                     std::string_view vibe, std::string_view kit_type, bool mpce,
                                                     const std::vector<SampleInfo>& pool,
                                                     const std::unordered_set<std::string>& recent,
                                                     std::mt19937_64& random, const PoolLookups& lookups) const {
    const std::string base = normalise_base_address(base_url);
    const std::string address = chat_completions_address(base);

    const std::vector<std::size_t> candidates =
        select_diverse_candidate_indices(pool, vibe, kit_type, &recent, random, lookups);
    if (candidates.empty()) return fail(no_llm_candidates_message);

    const std::string prompt = kit_selection_prompt(vibe, kit_type, mpce, candidate_lines(pool, candidates));
    // File names read from disk need not be valid UTF-8; such bytes are sent as U+FFFD rather
    // than aborting the request.
    const std::string body = chat_request_body(model_name, prompt).dump(-1, ' ', false, Json::error_handler_t::replace);

    auto reply = http_.post_json(address, body);
    // Servers that mount the OpenAI routes at the root (no "/v1") answer the first form with 404.
    if (reply.ok() && reply.value().status == 404 && !ends_with(base, "/v1")) {
        // The second reply replaces the first, so the checks below judge only the last exchange. A
        // base ending in "/v1" is not retried, because this form would be the address already
        // tried.
        reply = http_.post_json(base + "/chat/completions", body);
    }
    if (!reply.ok()) return fail(reply.error());
    const HttpResponse& response = reply.value();
    if (response.status < 200 || response.status > 299) {
        return fail("LLM returned HTTP " + http_status_text(response.status));
    }

    // With exceptions turned off, malformed JSON yields a discarded value, which must be tested
    // before anything is read from it.
    const Json parsed = Json::parse(response.body, nullptr, false);
    if (parsed.is_discarded()) return fail("Reply from " + redact_address(address) + " is not JSON");
    const std::string* content = reply_content(parsed);
    if (!content) return fail(empty_llm_response_message);

    auto answer = extract_json(*content);
    if (!answer.ok()) return fail(answer.error());
    const Json& value = answer.value();

    KitChoice choice;
    // Set before the lookup, so a missing name or one that is not a text keeps this default and
    // does not fail the kit.
    choice.kit_name = unnamed_model_kit_name;
    if (value.is_object()) {
        auto name = value.find("kit_name");
        // An empty text is the model's choice too and stays empty.
        if (name != value.end() && name->is_string()) choice.kit_name = name->get<std::string>();
    }
    choice.picks = picks_from_answer(value, candidates);
    // The count is taken after filtering: 17 IDs with one repeat pass as 16 distinct samples,
    // while 16 IDs with one repeat leave 15 and fail. Surplus picks are not cut off either.
    if (choice.picks.size() != kit_size) return fail(not_sixteen_ids_message);
    return choice;
}

}  // namespace tessaloom
