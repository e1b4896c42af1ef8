// The C entry points the interposition layer calls.
#include "fwemu/bridge.h"

#include "fwemu/emulator.h"

extern "C" {

int zynfwemu_device_index(const char* path) {
    return fwemu::deviceIndexOfPath(path);
}

int zynfwemu_is_present(int index) {
    return fwemu::isPresent(index) ? 1 : 0;
}

int zynfwemu_present_devices(int* out, int capacity) {
    const auto list = fwemu::presentDevices();
    int n = 0;
    // Indexes past capacity are dropped: five devices with capacity 3 give 3, so a full buffer may
    // mean more exist.
    for (int index : list)
        if (n < capacity) out[n++] = index;
    return n;
}

// The result is a real eventfd, so poll works on it; of flags only O_NONBLOCK and O_CLOEXEC take
// effect.
int zynfwemu_open(int index, int flags) {
    return fwemu::open(index, flags);
}

// Tells which descriptors the calls below accept; the others get EBADF from them.
int zynfwemu_is_emulated(int fd) {
    return fwemu::isEmulated(fd) ? 1 : 0;
}

int zynfwemu_close(int fd) {
    return fwemu::close(fd);
}

int zynfwemu_ioctl(int fd, unsigned long request, void* arg) {
    return fwemu::ioctl(fd, request, arg);
}

ssize_t zynfwemu_read(int fd, void* buffer, size_t size) {
    return fwemu::read(fd, buffer, size);
}

void* zynfwemu_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    return fwemu::mmap(address, length, protection, flags, fd, offset);
}

// Silently ignored unless the descriptor is open here, so it must follow the open; nothing clears
// the mark before close.
void zynfwemu_sends_own_records(int fd) {
    fwemu::sendsOwnRecords(fd);
}

}  // extern "C"
