#include "kit_generation/kit_choice.h"

#include "base/result.h"
#include "llm_client/llm_client.h"

namespace tessaloom::kit_generation {

namespace {

const std::vector<SampleInfo> no_pool;
const UsageCounts no_usage;
const PathSet no_paths;

// The model's choice. Its failure text is of no use to the page, whose reply looks the same
// whoever chose, so it is dropped by the caller.
Result<KitSelection> ask_language_model(const LlmClient* llm, const KitChoiceInput& input, RandomEngine& random) {
    if (!llm) return fail("No language-model client");
    auto choice = llm->generate_kit(input.model_name, input.base_url, input.vibe, input.kit_type, input.mpce,
                                    input.pool ? *input.pool : no_pool, input.recent ? *input.recent : no_paths,
                                    random, input.lookups);
    if (!choice.ok()) return fail(choice.error());
    return KitSelection{std::move(choice.value().kit_name), std::move(choice.value().picks)};
}

}  // namespace

KitSelection choose_kit_sounds(const LlmClient* llm, const KitChoiceInput& input, RandomEngine& random) {
    auto from_model = ask_language_model(llm, input, random);
    if (from_model.ok()) return std::move(from_model.value());
    return content_aware_dsp_kit_selection(input.pool ? *input.pool : no_pool, input.vibe, input.kit_type,
                                           input.usage ? *input.usage : no_usage,
                                           input.recent ? *input.recent : no_paths, random, input.lookups);
}

}  // namespace tessaloom::kit_generation
