// The firewire character-device emulator: the simulated bus seen as the local node /dev/fw0 and one
// /dev/fwN per simulated node, answering the Linux firewire-cdev ioctl interface (ABI version 5) on
// descriptors that are real event descriptors, so poll, select and epoll work on them unchanged.
// The interposition layer (interpose.cpp) routes a program's calls here; tests call it directly.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {
class DeviceRegistry;
}

namespace fwemu {

// The ABI version the emulated kernel implements.
constexpr std::uint32_t kKernelVersion = 5;
// The directory the device files appear in, and their name prefix.
constexpr const char* kDeviceDirectory = "/dev";
constexpr const char* kDevicePrefix = "fw";

// Device index of a path "/dev/fwN" (also "/dev//fwN", "/dev/./fwN"), or -1 when the path is not one.
int deviceIndexOfPath(const char* path);

// --- what the interposition layer calls: errno-style results (-1 and errno set on failure) ---
// The device indexes present now, in order (listing /dev shows them).
std::vector<int> presentDevices();
bool isPresent(int index);
// Opens device `index` with the open flags given (O_NONBLOCK and O_CLOEXEC are honoured).
int open(int index, int flags);
bool isEmulated(int fd);
int close(int fd);
int ioctl(int fd, unsigned long request, void* arg);
ssize_t read(int fd, void* buffer, std::size_t size);
void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);
// The descriptor belongs to a program that sends its own bus event records for its register
// transfers (this project's Linux driver): the emulator sends none for it.
void sendsOwnRecords(int fd);

// --- what tests and benchmarks look at ---
// Packets that met no queued buffer on the descriptor's iso context (a controller's overrun count).
std::uint64_t droppedPackets(int fd);
// Forgets every node and card (the next use scans the bus again); for tests that install a bus. The
// scan finds the bus's devices in `registry` (null: the process's), so a test's simulated cameras
// can be seen by the emulator alone.
void resetForTests(os::DeviceRegistry* registry = nullptr);

}  // namespace fwemu
