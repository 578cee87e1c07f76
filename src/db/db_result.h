#pragma once
// Database operations report an expected failure as a Failure holding SQLite's own message text,
// which callers put into their replies; no exception leaves the db module. The one exception to
// SQLite's text: a database that another connection keeps busy past the busy wait fails with
// library_busy_message, so no caller mistakes it for an empty library.
#include <chrono>
#include <string>

#include "result.h"

namespace tessaloom {

inline constexpr const char* library_busy_message =
    "The sound library is busy: another task is still using it. Try again in a moment.";

// True for the failure of a database that stayed busy: callers whose other database failures
// quietly give an empty list still report this one.
inline bool is_library_busy(const std::string& message) { return message == library_busy_message; }

// How long an operation waits for a database that another connection holds locked (5000 ms).
// A test seam: tests shorten it to hold a database locked without waiting the full time.
void set_database_busy_wait_for_testing(std::chrono::milliseconds wait);

// What an operation that gives nothing back returns on success.
struct DbDone {};
using DbStatus = Result<DbDone>;

}  // namespace tessaloom
