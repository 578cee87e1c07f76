#pragma once
// How the library database reports an expected failure: a value that carries SQLite's own
// message text, which callers put into their replies. No exception leaves the db module.
#include <string>
#include <utility>
#include <variant>

namespace tessaloom {

struct DatabaseError {
    std::string message;
};

template <typename T>
class DbResult {
public:
    DbResult(T value) : state_(std::move(value)) {}                  // NOLINT: success converts implicitly
    DbResult(DatabaseError error) : state_(std::move(error)) {}      // NOLINT: so does a failure

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    // Only valid when ok().
    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    T value() && { return std::get<T>(std::move(state_)); }  // by value: no reference into a temporary

    // Only valid when !ok().
    const std::string& error() const { return std::get<DatabaseError>(state_).message; }

private:
    std::variant<T, DatabaseError> state_;
};

// An operation that gives nothing back on success.
struct DbDone {};
using DbStatus = DbResult<DbDone>;

}  // namespace tessaloom
