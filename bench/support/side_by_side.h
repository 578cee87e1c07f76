#pragma once
// Timing our code and an outside tool on the same job in one run: the two take turns round after
// round, so a machine that is busy with other work slows both alike, and the medians and their
// ratio are reported as benchmark counters together with each side's peak resident memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaloom::bench {

// One timed run: wall seconds and the peak resident memory it reached (bytes; 0 when unknown).
struct TimedRun {
    double seconds = 0.0;
    std::uint64_t peak_bytes = 0;
    bool ok = true;
};

// Runs an outside program (no shell, output discarded) and measures its wall time. `ok` is
// false when it could not start or did not exit with 0. peak_bytes stays 0: see below.
TimedRun run_program_timed(const std::vector<std::string>& arguments);

// Runs the program once more, untimed, and returns its peak resident memory (bytes; 0 when it
// cannot be read). The kernel's figure for a child includes the memory of the process that
// started it, so the program is stopped just before it exits and its own high-water mark read.
std::uint64_t program_peak_memory(const std::vector<std::string>& arguments);

// Times `work` in this process: wall time and the process's peak resident memory during it (the
// kernel's high-water mark is reset first, so it includes what the process held before).
TimedRun run_in_process_timed(const std::function<bool()>& work);

// Resident memory of this process right now, in bytes.
std::uint64_t resident_memory_bytes();

double median(std::vector<double> values);

struct SideBySide {
    int rounds = 7;                       // at least five; the medians are reported
    std::function<void()> before_each;    // untimed preparation before every run of either side
    std::function<bool()> ours;           // false: failed
    std::function<TimedRun()> theirs;     // usually run_program_timed(...)
    std::function<std::uint64_t()> theirs_memory;  // usually program_peak_memory(...), run once
};

// Runs both sides `rounds` times, alternating which goes first, and sets the counters
// ours_ms, theirs_ms, ratio (theirs / ours: how many times faster we are), ours_peak_MB,
// theirs_peak_MB and baseline_MB (this process's resident memory before our runs). The
// benchmark's own time is our median (use UseManualTime and Iterations(1)).
void run_side_by_side(benchmark::State& state, const SideBySide& job);

}  // namespace tessaloom::bench
