// The user data flash behind the flash window (0x1244): its contents live in a file per camera serial
// number, so they outlast the process the way a camera's flash outlasts a power cycle. The file is
// read at the first access and written through on every write; a write that cannot reach the file
// fails (IoDevice). The file is 0600 in a 0700 folder of the user and is never reached through a
// symlink; one that is not safely the user's is neither read nor written. Without a directory
// configured the contents stay in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "sim/camera/registerspace.h"

namespace sim {

class UserFlash {
public:
    UserFlash(RegisterSpace& space, std::uint32_t windowAddress, std::uint32_t bytes, std::uint32_t serial,
              const std::string& directory);

    const std::filesystem::path& file() const { return file_; }
    // ZYN_SIM_FLASH_DIR, else $XDG_DATA_HOME/zynvistrel/simflash, else ~/.local/share/zynvistrel/simflash.
    static std::filesystem::path defaultDirectory();

private:
    void load(MemoryRegion& region);
    os::Status persist(MemoryRegion& region, std::size_t first, std::size_t count);

    std::filesystem::path file_;
    bool loaded_ = false;
};

}  // namespace sim
