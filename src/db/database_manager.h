#pragma once
// Placeholder until the library database lands: holds the database file path only.
#include <filesystem>

namespace tessaloom {

class DatabaseManager {
public:
    explicit DatabaseManager(std::filesystem::path db_path) : db_path_(std::move(db_path)) {}
    static DatabaseManager create_default();
    const std::filesystem::path& db_path() const { return db_path_; }

private:
    std::filesystem::path db_path_;
};

}  // namespace tessaloom
