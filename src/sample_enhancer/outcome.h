#pragma once
// A value or the user-readable message of an expected failure. The enhancer's operations return
// this instead of throwing, so no exception crosses the module boundary.
#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace tessaloom::enhancer {

template <class T>
class Outcome {
public:
    static Outcome success(T value) {
        Outcome outcome;
        outcome.value_.emplace(std::move(value));
        return outcome;
    }
    static Outcome failure(std::string message) {
        Outcome outcome;
        outcome.error_ = std::move(message);
        return outcome;
    }

    bool ok() const { return value_.has_value(); }
    const T& value() const& {
        assert(ok());
        return *value_;
    }
    T& value() & {
        assert(ok());
        return *value_;
    }
    T&& value() && {
        assert(ok());
        return std::move(*value_);
    }
    const std::string& error() const { return error_; }

private:
    Outcome() = default;
    std::optional<T> value_;
    std::string error_;
};

// For operations that succeed without a value: empty means success, otherwise the message.
using MaybeError = std::optional<std::string>;

}  // namespace tessaloom::enhancer
