#pragma once
// A test fixture that gives a test its own HOME and working folder.
//
// On construction: makes a fresh temporary folder with `home/`, `work/` and `tmp/` inside, points
// HOME at `home/` and TMPDIR at `tmp/` (so what the engine keeps in the temporary folder stays the
// test's own, whoever else runs tests on the machine), unsets XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_CONFIG_HOME (so per-user folders resolve inside HOME), and changes the working folder to
// `work/`. On destruction: restores the previous working folder and the five variables exactly
// (set or unset) and removes the temporary folder.
//
// The environment and the working folder belong to the whole process: use one TempEnv at a time,
// from the test's own thread, and do not run tests that use it in parallel threads.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaloom::test {

class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& work() const { return work_; }
    const std::filesystem::path& temporary() const { return temporary_; }

private:
    struct SavedVariable {
        std::string name;
        std::optional<std::string> value;
    };
    std::filesystem::path root_;
    std::filesystem::path home_;
    std::filesystem::path work_;
    std::filesystem::path temporary_;
    std::filesystem::path previous_cwd_;
    std::vector<SavedVariable> saved_;
};

// A fresh empty temporary folder removed on destruction, for tests that need files but do not
// touch HOME or the working folder.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

}  // namespace tessaloom::test
