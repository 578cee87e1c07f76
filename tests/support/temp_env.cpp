/*
 * Builds throwaway folders, and for TempEnv moves the process's environment and working folder
 * into one. The constructor creates the tree, saves the old variables and only then overwrites
 * them. The destructor puts everything back before deleting the tree.
 */
#include "support/temp_env.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tessaloom::test {

namespace {

// mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
// holds the real name afterwards.
std::filesystem::path make_unique_dir(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    // Resolve links (macOS /var → /private/var) so paths compare equal to what the code sees.
    return std::filesystem::canonical(pattern);
}

// Runs in destructors, so errors go to an error_code instead of being thrown.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

TempEnv::TempEnv() {
    // temp_directory_path reads TMPDIR, so the root is made before TMPDIR is redirected below.
    root_ = make_unique_dir("tessaloom-env-");
    home_ = root_ / "home";
    work_ = root_ / "work";
    temporary_ = root_ / "tmp";
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(temporary_);

    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
        const char* value = std::getenv(name);
        // nullopt means the variable was unset, which differs from set but empty.
        saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("TMPDIR", temporary_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("XDG_CONFIG_HOME");

    previous_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(work_);
}

TempEnv::~TempEnv() {
    std::error_code ignored;
    // Leaves work_ before the tree that holds it is removed.
    std::filesystem::current_path(previous_cwd_, ignored);
    for (const SavedVariable& v : saved_) {
        if (v.value) ::setenv(v.name.c_str(), v.value->c_str(), 1);
        else ::unsetenv(v.name.c_str());
    }
    remove_quietly(root_);
}

TempDir::TempDir() : path_(make_unique_dir("tessaloom-tmp-")) {}

TempDir::~TempDir() { remove_quietly(path_); }

}  // namespace tessaloom::test
