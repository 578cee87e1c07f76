#pragma once
// Sets (or unsets) one environment variable for a scope and restores it exactly afterwards.
// The environment belongs to the whole process: change it only from the test's own thread, while
// no background work of the engine reads it.
#include <cstdlib>
#include <optional>
#include <string>

namespace tessaloom::test {

class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    ~ScopedVariable() { set(saved_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace tessaloom::test
