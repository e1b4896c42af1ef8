/*
 * Backs a window of the register space with a file, so its contents outlast the process. The file
 * is read once, at the first access to the window, and each write to the window is carried through
 * to it at once. The region holds quadlets while the file holds bytes, most significant first, and
 * load and persist must agree on that. Without a usable directory the flash lives in memory alone.
 */
#include "sim/camera/userflash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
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
    // Set before the attempt, so later accesses do not read the file again over newer contents.
    loaded_ = true;
    if (file_.empty()) return;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    // Prefilled with 0xFF, so whatever a short file does not cover reads as erased.
    std::vector<unsigned char> bytes(region.data().size() * 4, 0xFF);
    // A directory in the file's place opens but reads nothing: the flash stays erased, and the first
    // write reports the fault.
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (std::size_t q = 0; q < region.data().size(); ++q) {
        region.data()[q] = std::uint32_t{bytes[4 * q]} << 24 | std::uint32_t{bytes[4 * q + 1]} << 16 |
                           std::uint32_t{bytes[4 * q + 2]} << 8 | bytes[4 * q + 3];
    }
}

os::Status UserFlash::persist(MemoryRegion& region, std::size_t first, std::size_t count) {
    if (file_.empty()) return os::status::Success;
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) return os::status::IoDevice;
    // The file is opened without truncation, because usually just the changed quadlets are
    // rewritten.
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return os::status::IoDevice;
    struct stat st {};
    const std::size_t full = region.data().size() * 4;
    // The size check below is meaningful for a regular file, so anything else is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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
    // Quadlet 3 starts at byte 12 of the file.
    const bool ok = writeAt(fd, bytes, static_cast<off_t>(first * 4));
    // The close comes first in the condition, so the descriptor is released even after a failed
    // write, and an error from closing is reported as well.
    return ::close(fd) == 0 && ok ? os::status::Success : os::status::IoDevice;
}

}  // namespace sim
