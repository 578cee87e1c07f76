#pragma once
// Runs code where no new thread can be started, to see that a caller survives std::thread's
// std::system_error. The body runs in a forked child whose address space is capped a few MiB
// above what it already uses: a new thread's stack no longer fits, small allocations still do.
// Call it while no other thread of the test runs (no test server): the child could inherit a
// lock that one of them held at the fork.
#include <functional>
#include <optional>

namespace tessaloom::test {

// The child's exit code (`body`'s return value), or -N when it died of signal N; nullopt when
// the cap did not stop a thread from starting here (the caller skips).
std::optional<int> run_without_spare_threads(const std::function<int()>& body);

}  // namespace tessaloom::test
