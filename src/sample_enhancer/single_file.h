#pragma once
// Polishing of one file: read, measure, run the chain, measure again, write.
#include <filesystem>
#include <string>

#include "base/result.h"
#include "sample_enhancer/enhancer_params.h"
#include "sample_enhancer/sample_metrics.h"

namespace tessaloom::enhancer {

struct ProcessedSampleResult {
    std::string original_path;      // as the caller passed it
    std::string output_path;        // as the caller passed it
    std::string original_filename;  // last component, empty when there is none
    std::string new_filename;
    SampleMetrics pre_metrics;
    SampleMetrics post_metrics;     // of the polished samples before they are written
    EnhancerParams applied_params;
    std::string status = "success";

    static auto fields() {
        using Self = ProcessedSampleResult;
        return records::record<Self>(
            "ProcessedSampleResult",
            records::field("original_path", &Self::original_path),
            records::field("output_path", &Self::output_path),
            records::field("original_filename", &Self::original_filename),
            records::field("new_filename", &Self::new_filename),
            records::field("pre_metrics", &Self::pre_metrics),
            records::field("post_metrics", &Self::post_metrics),
            records::field("applied_params", &Self::applied_params),
            records::field("status", &Self::status));
    }
};

// Fails with the reader's "Can't read {}: {}" or the writer's message. The input is only
// replaced when `output_path` names it, and then only after the polished file is complete.
Result<ProcessedSampleResult> enhance_single_file(const std::filesystem::path& input_path,
                                                   const std::filesystem::path& output_path,
                                                   const EnhancerParams& params);

}  // namespace tessaloom::enhancer
