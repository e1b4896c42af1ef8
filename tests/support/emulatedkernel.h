// The device emulator of this process as the kernel: what the Linux driver's tests and the test
// programs' Linux mode install the driver over.
#pragma once

#include <errno.h>
#include <sys/mman.h>

#include <set>
#include <vector>

#include "fwemu/emulator.h"
#include "linuxfw/kernel.h"

namespace linuxfwtest {

// Nodes listed in `denied` refuse to open, as /dev/fw* nodes without the user's permission do.
class EmulatedKernel : public linuxfw::Kernel {
  public:
    std::set<int> denied;
    std::vector<int> devices() override { return fwemu::presentDevices(); }
    int open(int index, int flags) override {
        if (denied.count(index)) {
            errno = EACCES;
            return -1;
        }
        return fwemu::open(index, flags);
    }
    int close(int fd) override { return fwemu::close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override { return fwemu::ioctl(fd, request, arg); }
    ssize_t read(int fd, void* buffer, std::size_t size) override { return fwemu::read(fd, buffer, size); }
    void* map(int fd, std::size_t length) override {
        return fwemu::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    int unmap(void* address, std::size_t length) override { return ::munmap(address, length); }
    void recordsOwnTraffic(int fd) override { fwemu::sendsOwnRecords(fd); }
};

}  // namespace linuxfwtest
