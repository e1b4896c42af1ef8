/*
 * Passes the driver's device calls straight to the C library and finds the firewire nodes by
 * listing /dev. It keeps no state of its own, so results and errno reach the caller as the system
 * left them.
 */
#include "linuxfw/kernel.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace linuxfw {

namespace {

class SystemKernel final : public Kernel {
  public:
    std::vector<int> devices() override {
        std::vector<int> out;
        DIR* dir = ::opendir("/dev");
        if (!dir) return out;
        while (const dirent* e = ::readdir(dir)) {
            // A bare "fw" has no number to read.
            if (std::strncmp(e->d_name, "fw", 2) != 0 || e->d_name[2] == '\0') continue;
            char* end = nullptr;
            const long n = std::strtol(e->d_name + 2, &end, 10);
            // The whole rest of the name must be a number: "fw12" gives 12, "fw1x" is passed over.
            if (*end == '\0' && n >= 0 && n < 4096) out.push_back(static_cast<int>(n));
        }
        ::closedir(dir);
        // readdir promises no order, while callers are promised an increasing one.
        std::sort(out.begin(), out.end());
        return out;
    }
    int open(int index, int flags) override {
        char path[32];
        std::snprintf(path, sizeof path, "/dev/fw%d", index);
        return ::open(path, flags | O_CLOEXEC);
    }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    ssize_t read(int fd, void* buffer, std::size_t size) override { return ::read(fd, buffer, size); }
    void* map(int fd, std::size_t length) override {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    int unmap(void* address, std::size_t length) override { return ::munmap(address, length); }
    void recordsOwnTraffic(int fd) override {
        // Under this project's device emulator (preloaded), which would record the transfers too.
        using Mark = void (*)(int);
        // Looked up once, on the first call; null when no loaded library defines the symbol, and
        // then nothing is marked.
        static const auto mark = reinterpret_cast<Mark>(::dlsym(RTLD_DEFAULT, "zynfwemu_own_records"));
        if (mark) mark(fd);
    }
};

}  // namespace

Kernel& Kernel::system() {
    // Built on first use, which C++ makes thread-safe.
    static SystemKernel kernel;
    return kernel;
}

}  // namespace linuxfw
