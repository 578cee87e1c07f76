#include "mpc_exporter/file_write.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/readable_file.h"
#include "files/staged_file.h"

namespace tessaloom::mpc {

namespace {

std::error_code error_of(const StagedFile& staged) {
    if (staged.error_number() == 0) return {};
    return {staged.error_number(), std::generic_category()};
}

}  // namespace

std::error_code write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
    StagedFile staged = StagedFile::open(path);
    if (staged.write(bytes.data(), bytes.size())) (void)staged.commit();
    return error_of(staged);
}

std::error_code copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& destination) {
    // The source is opened before anything happens at the destination, so its bytes are held
    // even when the destination's entry is the source itself.
    const ReadableFile from = ReadableFile::open(source);
    if (!from) return {from.error_number(), std::generic_category()};
    StagedFile staged = StagedFile::open(destination);
    const bool copied = staged.copy_from(from.descriptor()).ok();
    if (copied) (void)staged.commit();
    return error_of(staged);
}

}  // namespace tessaloom::mpc
