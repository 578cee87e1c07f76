/*
 * Handles one swap request from check to reply: the indexes are validated, a candidate pool is
 * gathered, and the layer picker draws a replacement that is stamped and stored. The request
 * arrives by value, so its lists serve as working copies that are edited in place and finally
 * moved into the reply. A failure in gathering or writing returns early, and the caller then gets
 * no changed lists.
 */
#include "kit_generation/quadrant_swap.h"

#include <unordered_set>

#include "kit_generation/quadrant_layering.h"
#include "kit_generation/sample_sources.h"

namespace tessaloom::kit_generation {

namespace {

constexpr std::uint64_t last_pad = 15;
constexpr std::uint64_t last_quadrant = 3;

}  // namespace

SwapQuadrantOutcome swap_quadrant(const AppState& state, SwapQuadrantRequest request, RandomEngine& random,
                                  const KitWriters& writers) {
    // Each index is checked on its own as well: a quadrant of 5 would otherwise address a layer
    // of the next pad, and a large pad index would overflow the layer position.
    if (request.pad_index > last_pad || request.quadrant_index > last_quadrant ||
        request.pad_index * 4 + request.quadrant_index >= request.quadrant_samples.size()) {
        return StatusErrorReply{"error", invalid_quadrant_index_message};
    }
    const std::size_t pad = static_cast<std::size_t>(request.pad_index);
    const std::size_t quadrant = static_cast<std::size_t>(request.quadrant_index);
    // Layers lie pad by pad, four to a pad: pad 2, quadrant 3 is element 11, and the highest is 15
    // * 4 + 3 = 63.
    const std::size_t position = pad * 4 + quadrant;

    // Holds pointers into the request, which must stay in place until the pool is gathered.
    const SampleSources sources{request.use_library.value_or(false), &request.pre_scanned_samples,
                                &request.folder_paths};
    Result<std::vector<SampleInfo>> gathered = gather_swap_pool(state.database.get(), sources);
    if (!gathered.ok()) return ErrorReply{gathered.error()};
    const std::vector<SampleInfo>& pool = gathered.value();
    // Includes the layer being replaced, so its own file comes back only through the picker's
    // fallback to the reference.
    std::unordered_set<std::string> used;
    for (const SampleInfo& layer : request.quadrant_samples) used.insert(layer.filepath);
    const PoolIndex index = build_pool_index(pool);

    const SampleInfo& current = request.quadrant_samples[position];
    // The search key is this layer's own category, not that of the pad's first quadrant.
    SampleInfo chosen = select_layer_or_quadrant_candidate(current.category_heuristic, quadrant,
                                                           request.target_category, std::nullopt, index, pool, used,
                                                           current, random);
    // The picker leaves these fields unset, so they must be stamped before the layer is stored.
    chosen.pad_index = pad;
    chosen.quadrant_index = quadrant;
    chosen.quadrant_code = quadrant_code(quadrant);
    chosen.quadrant_role = request.target_role ? request.target_role : default_quadrant_role(quadrant);

    request.quadrant_samples[position] = chosen;
    // The pad list mirrors each pad's first quadrant.
    if (quadrant == 0 && pad < request.current_samples.size()) request.current_samples[pad] = chosen;

    // Without both a folder and a name the swap changes only the returned lists.
    if (request.output_dir && request.kit_name) {
        KitWriteOrder order;
        order.kit_name = *request.kit_name;
        order.output_dir = *request.output_dir;
        order.quadrant_layers = true;
        order.target_os = request.target_os.value_or("3.10");
        auto written = writers.plain(order, request.quadrant_samples);
        if (!written.ok()) return export_failure(written.error());
    }

    SwapQuadrantReply reply;
    reply.quadrant_samples = std::move(request.quadrant_samples);
    reply.selected_samples = std::move(request.current_samples);
    reply.replacement_sample = std::move(chosen);
    return reply;
}

}  // namespace tessaloom::kit_generation
