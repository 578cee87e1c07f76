#pragma once
// Who chooses a kit's sixteen sounds: the user's language-model server when it gives a usable
// answer, otherwise the scoring picker. The fallback is silent: the reply never tells which of
// the two chose.
//
// Threads: any engine worker. The model call is the only step that waits on the network; it
// holds the calling worker for up to two exchanges and no lock.
#include <string>
#include <vector>

#include "base/random_source.h"
#include "kit_generation/scoring_picker.h"
#include "records/sample_info.h"

namespace tessaloom {
class LlmClient;
}

namespace tessaloom::kit_generation {

struct KitChoiceInput {
    std::string model_name;
    std::string base_url;
    std::string vibe;
    std::string kit_type;
    bool mpce = false;
    const std::vector<SampleInfo>* pool = nullptr;
    const UsageCounts* usage = nullptr;
    const PathSet* recent = nullptr;
    PoolLookups lookups;  // optional: what is known of every pool sample already
};

// The model's kit name and its sixteen distinct pool positions, or the scoring picker's choice
// when the model fails for any reason.
KitSelection choose_kit_sounds(const LlmClient* llm, const KitChoiceInput& input, RandomEngine& random);

}  // namespace tessaloom::kit_generation
