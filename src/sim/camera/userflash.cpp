#include "sim/camera/userflash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace sim {

namespace {

// Writes all of `bytes` at `offset`, retrying short writes.
bool writeAt(int fd, const std::vector<char>& bytes, off_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A result of zero counts as failure too, since retrying it could loop forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The flash folder, made 0700 where missing, as a descriptor; -1 unless it is a real directory (no
// symlink at its last step) of this user, private to them (made so when it was not).
int openFolder(const std::filesystem::path& dir, bool create) {
    if (create) {
        std::filesystem::path made;
        for (const auto& part : dir) {
            made /= part;
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return -1;
        }
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (!ours || ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The flash file, never through a symlink: a regular file of this user, 0600 (made so when it was
// not); -1 otherwise, or when it is missing and `create` is false.
int openFlashFile(const std::filesystem::path& file, bool create) {
    const int dir = openFolder(file.parent_path(), create);
    if (dir < 0) return -1;
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::openat(dir, file.filename().c_str(), flags, 0600);
    ::close(dir);
    if (fd < 0) return -1;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (!ours || ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// The first variable that is set and not empty wins. If none is, the empty path means no file.
std::filesystem::path UserFlash::defaultDirectory() {
    if (const char* dir = std::getenv("ZYN_SIM_FLASH_DIR"); dir != nullptr && *dir != 0) return dir;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != 0) {
        return std::filesystem::path(data) / "zynvistrel" / "simflash";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        return std::filesystem::path(home) / ".local" / "share" / "zynvistrel" / "simflash";
    }
    return {};
}

UserFlash::UserFlash(RegisterSpace& space, std::uint32_t windowAddress, std::uint32_t bytes,
                     std::uint32_t serial, const std::string& directory) {
    const std::filesystem::path dir =
        directory.empty() ? defaultDirectory() : std::filesystem::path(directory);
    // The serial number in the name keeps cameras with different serials apart in one directory.
    if (!dir.empty()) file_ = dir / ("flash-" + std::to_string(serial) + ".bin");
    // An erased flash reads as all ones.
    MemoryRegion& region = space.defineRegion(windowAddress, bytes / 4, true, 0xFFFFFFFF);
    // Both hooks capture this object, so it must stay at its address for as long as the region can
    // be accessed.
    region.beforeAccess = [this](MemoryRegion& r) { load(r); };
    region.afterWrite = [this](MemoryRegion& r, std::size_t first, std::size_t count) {
        return persist(r, first, count);
    };
}

void UserFlash::load(MemoryRegion& region) {
    if (loaded_) return;
    loaded_ = true;
    if (file_.empty()) return;
    // A file that is not safely ours (a symlink, a directory, another user's) is not read: the flash
    // stays erased, and the first write reports the fault.
    const int fd = openFlashFile(file_, false);
    if (fd < 0) return;
    std::vector<unsigned char> bytes(region.data().size() * 4, 0xFF);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    for (std::size_t q = 0; q < region.data().size(); ++q) {
        region.data()[q] = std::uint32_t{bytes[4 * q]} << 24 | std::uint32_t{bytes[4 * q + 1]} << 16 |
                           std::uint32_t{bytes[4 * q + 2]} << 8 | bytes[4 * q + 3];
    }
}

os::Status UserFlash::persist(MemoryRegion& region, std::size_t first, std::size_t count) {
    if (file_.empty()) return os::status::Success;
    const int fd = openFlashFile(file_, true);
    if (fd < 0) return os::status::IoDevice;
    struct stat st {};
    const std::size_t full = region.data().size() * 4;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return os::status::IoDevice;
    }
    // A new or short file gets the whole image (read with the erased 0xFF where it ended), so the
    // file is the flash size and a gap never reads as zeros.
    if (static_cast<std::size_t>(st.st_size) < full) {
        first = 0;
        count = region.data().size();
    }
    std::vector<char> bytes(count * 4);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t q = region.data()[first + k];
        bytes[4 * k] = static_cast<char>(q >> 24);
        bytes[4 * k + 1] = static_cast<char>(q >> 16);
        bytes[4 * k + 2] = static_cast<char>(q >> 8);
        bytes[4 * k + 3] = static_cast<char>(q);
    }
    const bool ok = writeAt(fd, bytes, static_cast<off_t>(first * 4));
    return ::close(fd) == 0 && ok ? os::status::Success : os::status::IoDevice;
}

}  // namespace sim
