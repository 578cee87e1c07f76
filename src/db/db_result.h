#pragma once
// Database operations report an expected failure as a Failure holding SQLite's own message text,
// which callers put into their replies; no exception leaves the db module.
#include "result.h"

namespace tessaloom {

// What an operation that gives nothing back returns on success.
struct DbDone {};
using DbStatus = Result<DbDone>;

}  // namespace tessaloom
