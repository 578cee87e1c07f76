#pragma once
// Expected failures travel as values: a Result holds either the value or the user-readable
// message of what went wrong. Exceptions never cross a module boundary. An operation that has
// nothing to hand back on success returns Result<Done>: `return Done{};` or `return fail(...)`.
#include <string>
#include <utility>
#include <variant>

namespace tessaloom {

struct Failure {
    std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

// The value of an operation that succeeded without producing anything.
struct Done {};

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<T>(state_); }
    const T& value() const { return std::get<T>(state_); }
    const std::string& error() const { return std::get<Failure>(state_).message; }

private:
    std::variant<T, Failure> state_;
};

}  // namespace tessaloom
