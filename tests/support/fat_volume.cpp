#include "support/fat_volume.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace tessaloom::test {

namespace {

namespace fs = std::filesystem;

constexpr long fuse_magic = 0x65735546;

// Runs `arguments` (looked up on PATH) with no output and returns its exit status, or -1 when it
// could not be run.
int run_quietly(const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh image file of `bytes`, formatted by `format` (its arguments before the image path).
std::optional<std::string> make_image(const fs::path& image, std::uint64_t bytes, std::vector<std::string> format) {
    std::error_code ignored;
    fs::remove(image, ignored);
    const int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return image.string() + ": " + std::strerror(errno);
    const bool sized = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    ::close(fd);
    if (!sized) return image.string() + ": " + std::strerror(errno);
    format.push_back(image.string());
    const int status = run_quietly(format);
    if (status == 127 || status < 0) return format.front() + " is not installed";
    if (status != 0) return format.front() + " failed with status " + std::to_string(status);
    return std::nullopt;
}

// Puts `image` on a free loop device that detaches itself when last closed; the open device, or
// the reason there is none.
struct LoopDevice {
    int fd = -1;
    fs::path path;
};
std::optional<LoopDevice> attach_loop(const fs::path& image, std::string& why_not) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        why_not = std::string("no loop devices: /dev/loop-control: ") + std::strerror(errno);
        return std::nullopt;
    }
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (backing < 0) {
        why_not = image.string() + ": " + std::strerror(errno);
        ::close(control);
        return std::nullopt;
    }
    std::optional<LoopDevice> attached;
    // Other processes take free devices too: a device taken between the two calls is skipped.
    for (int attempt = 0; attempt < 16 && !attached; ++attempt) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            why_not = std::string("no free loop device: ") + std::strerror(errno);
            break;
        }
        const fs::path path = "/dev/loop" + std::to_string(number);
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            why_not = path.string() + ": " + std::strerror(errno);
            continue;
        }
        loop_config config{};
        config.fd = static_cast<__u32>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
            attached = LoopDevice{fd, path};
        } else {
            why_not = path.string() + ": " + std::strerror(errno);
            ::close(fd);
            if (errno != EBUSY) break;
        }
    }
    ::close(backing);
    ::close(control);
    return attached;
}

bool is_fuse_mount(const fs::path& where) {
    struct statfs info {};
    return ::statfs(where.c_str(), &info) == 0 && info.f_type == fuse_magic;
}

// The FUSE server in the foreground (-d), as a child that is killed when this thread ends.
pid_t start_exfat_server(const fs::path& device, const fs::path& where) {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);  // -d logs every request there
    }
    ::execlp("mount.exfat-fuse", "mount.exfat-fuse", "-d", device.c_str(), where.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

}  // namespace

std::unique_ptr<FatVolume> FatVolume::mount(const fs::path& where, const fs::path& image_folder, std::uint64_t bytes,
                                            std::string& why_not) {
    std::error_code error;
    fs::create_directories(where, error);
    fs::create_directories(image_folder, error);
    std::unique_ptr<FatVolume> volume(new FatVolume);
    volume->where_ = where;
    const fs::path image = image_folder / "fat.img";

    // vfat through the kernel, where it has the driver.
    std::string vfat_why_not;
    if (std::optional<std::string> failure = make_image(image, bytes, {"mkfs.vfat"})) {
        vfat_why_not = *failure;
    } else if (std::optional<LoopDevice> loop = attach_loop(image, vfat_why_not)) {
        const bool mounted = ::mount(loop->path.c_str(), where.c_str(), "vfat", 0, "") == 0;
        vfat_why_not = mounted ? "" : std::string("vfat: ") + std::strerror(errno);
        ::close(loop->fd);  // the mount holds the device now, or nothing does and it detaches
        if (mounted) {
            volume->type_ = "vfat";
            return volume;
        }
    }

    // exFAT through FUSE.
    std::string exfat_why_not;
    if (std::optional<std::string> failure = make_image(image, bytes, {"mkfs.exfat"})) {
        why_not = vfat_why_not + "; " + *failure;
        return nullptr;
    }
    std::optional<LoopDevice> loop = attach_loop(image, exfat_why_not);
    if (!loop) {
        why_not = vfat_why_not + "; " + exfat_why_not;
        return nullptr;
    }
    volume->server_ = start_exfat_server(loop->path, where);
    // The server mounts once it has read the volume: wait for the mount to show (or the server
    // to give up). Bounded, and no test result depends on how long it takes.
    for (int check = 0; check < 2000 && volume->server_ > 0 && !is_fuse_mount(where); ++check) {
        int status = 0;
        if (::waitpid(volume->server_, &status, WNOHANG) == volume->server_) {
            volume->server_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(loop->fd);  // the server holds the device now
    if (volume->server_ <= 0 || !is_fuse_mount(where)) {
        why_not = vfat_why_not + "; mount.exfat-fuse did not mount " + loop->path.string() + " (is exfat-fuse installed?)";
        return nullptr;  // the destructor ends a server that is still starting
    }
    volume->type_ = "exfat";
    return volume;
}

FatVolume::~FatVolume() {
    if (::umount2(where_.c_str(), 0) != 0) (void)::umount2(where_.c_str(), MNT_DETACH);
    if (server_ > 0) {
        // Unmounted, the server ends by itself; a server that never mounted is stopped.
        int status = 0;
        for (int check = 0; check < 1000; ++check) {
            if (::waitpid(server_, &status, WNOHANG) == server_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(server_, SIGKILL);
        ::waitpid(server_, &status, 0);
    }
}

}  // namespace tessaloom::test
