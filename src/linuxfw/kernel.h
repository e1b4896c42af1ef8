// The kernel's firewire character devices as the driver reaches them: the present /dev/fwN nodes and
// the calls made on their descriptors. The system's own calls by default; a program may put another
// kernel in their place (one that serves the devices itself), before the driver first runs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace linuxfw {

class Kernel {
  public:
    virtual ~Kernel() = default;
    // The N of every /dev/fwN present now, in increasing order.
    virtual std::vector<int> devices() = 0;
    // Calls with the C library's conventions: -1 (MAP_FAILED for map) and errno on failure.
    virtual int open(int index, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
    virtual void* map(int fd, std::size_t length) = 0;  // shared, readable and writable
    virtual int unmap(void* address, std::size_t length) = 0;
    // The descriptor's register transfers are recorded by this program's core (bus event records):
    // a device emulator serving it need not record them again. Nothing for the kernel itself.
    virtual void recordsOwnTraffic(int /*fd*/) {}

    // The running system's /dev/fw* devices.
    static Kernel& system();
};

}  // namespace linuxfw
