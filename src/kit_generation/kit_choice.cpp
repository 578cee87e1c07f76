#include "kit_generation/kit_choice.h"

#include "llm_client/llm_client.h"
#include "result.h"

namespace tessaloom::kit_generation {

namespace {

// The language model's choice. This build has no model selection yet, so every request takes
// the scoring picker, exactly as when the model server fails.
Result<KitSelection> ask_language_model(const LlmClient* llm, const KitChoiceInput&) {
    if (!llm) return fail("No language-model client");
    return fail("Language-model kit selection is not part of this build");
}

}  // namespace

KitSelection choose_kit_sounds(const LlmClient* llm, const KitChoiceInput& input, RandomEngine& random) {
    auto from_model = ask_language_model(llm, input);
    if (from_model.ok()) return std::move(from_model.value());
    static const std::vector<SampleInfo> no_pool;
    static const UsageCounts no_usage;
    static const PathSet no_paths;
    return content_aware_dsp_kit_selection(input.pool ? *input.pool : no_pool, input.vibe, input.kit_type,
                                           input.usage ? *input.usage : no_usage,
                                           input.recent ? *input.recent : no_paths, random);
}

}  // namespace tessaloom::kit_generation
