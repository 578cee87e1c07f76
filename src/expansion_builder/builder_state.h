#pragma once
// The expansion build job: turns a source folder of drum kits into MPC expansion folders under a
// target folder, one kit after another, and reports through one shared progress record.
//
// Threads and locks:
// - The job (run_build) runs on a thread of its own, started by the start route; at most one at
//   a time, claimed with try_claim_job and released by the returned JobClaim.
// - `progress_mutex_` guards `progress_` and is held only for the short updates (reset, one log
//   line, counters, one summary, the end), never across file work, so get_progress and cancel
//   never wait for a copy or an image.
// - The cancel flag is an atomic read without ordering by the job and its folder copy, and set by
//   cancel() from a route's worker.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "records/record_codec.h"

namespace tessaloom {

struct KitBuildSummary {
    std::string name;                         // the kit's folder name
    std::optional<std::string> display_name;  // the themed name, null when it equals `name`
    std::uint64_t programs = 0;
    std::uint64_t samples = 0;
    std::uint64_t midi = 0;
    std::uint64_t renamed = 0;
    std::string artwork_status;

    static auto fields() {
        using Self = KitBuildSummary;
        return records::record<Self>("KitBuildSummary", records::field("name", &Self::name),
                                     records::optional_field("display_name", &Self::display_name),
                                     records::field("programs", &Self::programs),
                                     records::field("samples", &Self::samples), records::field("midi", &Self::midi),
                                     records::field("renamed", &Self::renamed),
                                     records::field("artwork_status", &Self::artwork_status));
    }
};

struct BuildProgress {
    bool is_running = false;
    bool cancel_requested = false;
    std::string current_kit;
    std::uint64_t current_index = 0;  // 1-based; 0 before the first kit
    std::uint64_t total_kits = 0;
    std::uint64_t built_count = 0;
    std::uint64_t skipped_count = 0;
    std::uint64_t renamed_count = 0;
    std::vector<std::string> logs;
    std::vector<KitBuildSummary> kit_summaries;
    std::optional<std::string> error;  // why the last build could not start
    std::optional<std::string> message;  // closing sentence of the last build
    std::optional<std::string> target_folder;

    static auto fields() {
        using Self = BuildProgress;
        return records::record<Self>(
            "BuildProgress", records::field("is_running", &Self::is_running),
            records::field("cancel_requested", &Self::cancel_requested),
            records::field("current_kit", &Self::current_kit), records::field("current_index", &Self::current_index),
            records::field("total_kits", &Self::total_kits), records::field("built_count", &Self::built_count),
            records::field("skipped_count", &Self::skipped_count),
            records::field("renamed_count", &Self::renamed_count), records::field("logs", &Self::logs),
            records::field("kit_summaries", &Self::kit_summaries), records::optional_field("error", &Self::error),
            records::optional_field("message", &Self::message),
            records::optional_field("target_folder", &Self::target_folder));
    }
};

struct BuildOptions {
    std::string source;
    std::string target;
    std::optional<std::string> manufacturer;  // trimmed; absent or blank: "Custom"
    std::optional<bool> overwrite;            // nothing: true
    std::optional<bool> browser_naming;       // nothing: true
    std::optional<bool> themed_naming;        // nothing: false
    std::optional<std::string> theme;
    std::optional<bool> artwork_prompts;  // accepted, not used by the build
    std::optional<std::string> pack_type;  // accepted, not used by the build
    std::optional<std::string> custom_image_path;
    std::optional<std::string> artwork_choice;  // "none" or "custom": no drawn fallback cover

    static auto fields() {
        using Self = BuildOptions;
        return records::record<Self>(
            "BuildOptions", records::field("source", &Self::source), records::field("target", &Self::target),
            records::optional_field("manufacturer", &Self::manufacturer),
            records::optional_field("overwrite", &Self::overwrite),
            records::optional_field("browser_naming", &Self::browser_naming),
            records::optional_field("themed_naming", &Self::themed_naming),
            records::optional_field("theme", &Self::theme),
            records::optional_field("artwork_prompts", &Self::artwork_prompts),
            records::optional_field("pack_type", &Self::pack_type),
            records::optional_field("custom_image_path", &Self::custom_image_path),
            records::optional_field("artwork_choice", &Self::artwork_choice));
    }
};

class ExpansionBuilderState {
public:
    ExpansionBuilderState() = default;
    ExpansionBuilderState(const ExpansionBuilderState&) = delete;
    ExpansionBuilderState& operator=(const ExpansionBuilderState&) = delete;

    // A copy of the progress, taken under the lock.
    BuildProgress get_progress() const;

    // Sets the cancel flag, then `cancel_requested`. The job stops at its next check.
    void cancel();

    // Releases the one-build claim when it goes out of scope (the job's end).
    class JobClaim {
    public:
        explicit JobClaim(ExpansionBuilderState& state) : state_(&state) {}
        JobClaim(JobClaim&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
        JobClaim& operator=(JobClaim&&) = delete;
        JobClaim(const JobClaim&) = delete;
        ~JobClaim();

    private:
        ExpansionBuilderState* state_;
    };

    // Claims the one build slot, or nothing while a build (started or still starting) holds it.
    // On success the cancel flag is cleared and the progress shows `is_running` true with
    // `error` null, so a status read right after the start sees the build, and a cancel sent
    // from now on reaches it.
    std::optional<JobClaim> try_claim_job();

    // Runs one whole build on the calling thread. The caller holds the claim. Returns the final
    // progress, or the reason the build could not start (also left in `error`).
    Result<BuildProgress> run_build(const BuildOptions& options);

    // A claimed build that never got its thread: `is_running` back to false with the reason.
    void report_start_failure(const std::string& reason);

    // The cancel flag, as the folder copy reads it.
    const std::atomic<bool>& cancel_flag() const { return cancel_flag_; }

private:
    template <class Update>
    void update(Update&& change) {
        std::lock_guard lock(progress_mutex_);
        change(progress_);
    }
    void log(std::string line);
    bool cancelled() const { return cancel_flag_.load(std::memory_order_relaxed); }

    std::atomic<bool> cancel_flag_{false};
    std::atomic<bool> job_active_{false};
    mutable std::mutex progress_mutex_;
    BuildProgress progress_;
};

}  // namespace tessaloom
