#pragma once
// Independent pieces of work shared out over a few threads.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaloom {

// Calls work(i) once for every i below `count`, on the calling thread and on helpers, at most
// `most_threads` threads in all and never more than the machine's cores or `count`; returns when
// every call is done. A helper that cannot be started leaves its share to the others. `work`
// must be safe to call from several threads at once.
template <class Work>
void for_each_index_in_parallel(std::size_t count, unsigned most_threads, Work work) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(count, std::min(cores, std::max(1u, most_threads))));
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(drain);
        } catch (const std::system_error&) {
            break;
        }
    }
    drain();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace tessaloom
