/*
 * Compares a job done in this process with the same job done by an outside program, in time and
 * peak memory. The two sides take turns over several rounds, and medians of the collected runs
 * become the benchmark's counters. Our side is measured through this process's own high-water
 * mark, which is reset before each run. An outside program's peak can come from a separate traced
 * run, so that tracing doesn't slow the timed ones.
 */
#include "support/side_by_side.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "support/corpus.h"

extern char** environ;

namespace tessaloom::bench {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// The time covers starting the program, its run and the wait for its end. Success needs exit
// status 0, and peak_bytes is not filled in here.
TimedRun run_program_timed(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    TimedRun run;
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.ok = false;
        return run;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) {
        run.ok = false;
        return run;
    }
    run.seconds = seconds_since(start);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

namespace {

std::uint64_t high_water_mark_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // kB
    }
    return 0;
}

}  // namespace

// Runs the program under ptrace to read its high-water mark just before it exits, while its memory
// still exists. Exec gives the child a fresh address space, so pages inherited from the fork don't
// count, nor does memory of processes the program starts. Returns 0 if the fork or exec fails.
std::uint64_t program_peak_memory(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        // The argument array is ready before the fork, so the child only redirects its output,
        // asks to be traced and execs.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    std::uint64_t peak = 0;
    int status = 0;
    // The first stop is the exec; from then on the child stops once more, just before it exits.
    if (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
        ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        while (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
            // An exit event is reported as SIGTRAP with the event number in the next higher byte,
            // which sets it apart from a plain SIGTRAP.
            if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
                peak = high_water_mark_of(pid);
                ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
                // The loop goes on until waitpid reports the real end, which also reaps the child.
                continue;
            }
            // Any other signal goes on to the program as it would have without us.
            const int signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
        }
    }
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) ::waitpid(pid, &status, 0);
    return peak;
}

TimedRun run_in_process_timed(const std::function<bool()>& work) {
    // Memory that earlier runs freed but the allocator kept would hide what this run needs.
    ::malloc_trim(0);
    // Comes after the trim, so the new mark starts from the reduced resident size. The peak is
    // still the whole process's, not just what the work added.
    reset_peak_memory();
    TimedRun run;
    const Clock::time_point start = Clock::now();
    run.ok = work();
    run.seconds = seconds_since(start);
    run.peak_bytes = peak_memory_bytes();
    return run;
}

std::uint64_t resident_memory_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // kB
    }
    return 0;
}

// Takes a copy, so sorting leaves the caller's order alone. Values 4, 1, 3, 2 give 2.5, and an
// empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void run_side_by_side(benchmark::State& state, const SideBySide& job) {
    std::vector<double> ours_seconds;
    std::vector<double> theirs_seconds;
    std::vector<double> ours_peaks;
    std::vector<double> theirs_peaks;
    double baseline = 0.0;
    for (auto _ : state) {
        // Fewer than five rounds are raised to five.
        for (int round = 0; round < std::max(job.rounds, 5); ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                // The order flips each round: ours goes first in round 0, theirs in round 1, so
                // neither side always profits from what the other left in the caches.
                const bool ours_now = (turn == 0) == (round % 2 == 0);
                if (job.before_each) job.before_each();
                if (ours_now) {
                    ::malloc_trim(0);
                    // Keeps the largest resident size seen before our runs, to tell how much of
                    // our peak was there already.
                    baseline = std::max(baseline, static_cast<double>(resident_memory_bytes()));
                    const TimedRun run = run_in_process_timed(job.ours);
                    if (!run.ok) {
                        state.SkipWithError("our side failed");
                        // Google Benchmark wants the loop left after SkipWithError; no counters
                        // are set then.
                        return;
                    }
                    ours_seconds.push_back(run.seconds);
                    ours_peaks.push_back(static_cast<double>(run.peak_bytes));
                } else {
                    const TimedRun run = job.theirs();
                    if (!run.ok) {
                        state.SkipWithError("the outside tool failed or is not installed");
                        return;
                    }
                    theirs_seconds.push_back(run.seconds);
                    theirs_peaks.push_back(static_cast<double>(run.peak_bytes));
                }
            }
        }
        // Counts only if the benchmark is registered with manual time. The median covers the runs
        // of all iterations so far.
        state.SetIterationTime(median(ours_seconds));
    }
    if (job.theirs_memory) {
        if (job.before_each) job.before_each();
        // The separate measurement replaces the peaks gathered in the timed runs, so the median
        // below is that one value.
        theirs_peaks.assign(1, static_cast<double>(job.theirs_memory()));
    }
    const double ours = median(ours_seconds);
    const double theirs = median(theirs_seconds);
    constexpr double megabyte = 1024.0 * 1024.0;
    state.counters["ours_ms"] = ours * 1000.0;
    state.counters["theirs_ms"] = theirs * 1000.0;
    // Above 1 means ours is faster: 50 ms against 200 ms gives 4.
    state.counters["ratio"] = ours > 0.0 ? theirs / ours : 0.0;
    state.counters["ours_peak_MB"] = median(ours_peaks) / megabyte;
    state.counters["theirs_peak_MB"] = median(theirs_peaks) / megabyte;
    state.counters["baseline_MB"] = baseline / megabyte;
}

}  // namespace tessaloom::bench
