#include "sim/camera/userflash.h"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

namespace sim {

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

UserFlash::UserFlash(RegisterSpace& space, std::uint32_t windowAddress, std::uint32_t bytes, std::uint32_t serial,
                     const std::string& directory) {
    const std::filesystem::path dir = directory.empty() ? defaultDirectory() : std::filesystem::path(directory);
    if (!dir.empty()) file_ = dir / ("flash-" + std::to_string(serial) + ".bin");
    // An erased flash reads as all ones.
    MemoryRegion& region = space.defineRegion(windowAddress, bytes / 4, true, 0xFFFFFFFF);
    region.beforeAccess = [this](MemoryRegion& r) { load(r); };
    region.afterWrite = [this](MemoryRegion& r, std::size_t first, std::size_t count) { persist(r, first, count); };
}

void UserFlash::load(MemoryRegion& region) {
    if (loaded_) return;
    loaded_ = true;
    if (file_.empty()) return;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    std::vector<unsigned char> bytes(region.data().size() * 4, 0xFF);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (std::size_t q = 0; q < region.data().size(); ++q) {
        region.data()[q] = std::uint32_t{bytes[4 * q]} << 24 | std::uint32_t{bytes[4 * q + 1]} << 16 |
                           std::uint32_t{bytes[4 * q + 2]} << 8 | bytes[4 * q + 3];
    }
}

void UserFlash::persist(MemoryRegion& region, std::size_t first, std::size_t count) {
    if (file_.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    const bool exists = std::filesystem::exists(file_, ec);
    std::fstream out(file_, std::ios::binary | std::ios::in | std::ios::out | (exists ? std::ios::openmode{} : std::ios::trunc));
    if (!out) return;
    // A new file gets the whole image, so its size is the flash size from the start.
    if (!exists) {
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
    out.seekp(static_cast<std::streamoff>(first * 4));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace sim
