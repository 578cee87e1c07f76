#include "mpc_exporter/file_write.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "staged_file.h"

namespace tessaloom::mpc {

namespace {

std::error_code error_of(const StagedFile& staged) {
    if (staged.error_number() == 0) return {};
    return {staged.error_number(), std::generic_category()};
}

}  // namespace

std::error_code write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
    StagedFile staged = StagedFile::open(path);
    if (!staged.write(bytes.data(), bytes.size())) (void)staged.commit();
    return error_of(staged);
}

std::error_code copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& destination) {
    // The source is opened before anything happens at the destination, so its bytes are held
    // even when the destination's entry is the source itself.
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return {errno, std::generic_category()};
    struct stat info {};
    std::error_code error;
    if (::fstat(from, &info) != 0) {
        error = {errno, std::generic_category()};
    } else if (S_ISDIR(info.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else if (!S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
    }
    if (error) {
        ::close(from);
        return error;
    }
    StagedFile staged = StagedFile::open(destination);
    const bool copied = !staged.copy_from(from);
    ::close(from);
    if (copied) (void)staged.commit();
    return error_of(staged);
}

}  // namespace tessaloom::mpc
