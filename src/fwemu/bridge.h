/* The emulator's C entry points, for the interposition layer (written in C so that its definitions of
 * the C library's functions need not match the C++ declarations). Errors as the C library reports
 * them: -1 (MAP_FAILED for mmap) and errno. */
#pragma once

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The device index of "/dev/fwN", or -1 for any other path. */
int zynfwemu_device_index(const char* path);
int zynfwemu_is_present(int index);
/* Up to capacity present device indexes, in order; returns how many. */
int zynfwemu_present_devices(int* out, int capacity);
int zynfwemu_open(int index, int flags);
int zynfwemu_is_emulated(int fd);
int zynfwemu_close(int fd);
int zynfwemu_ioctl(int fd, unsigned long request, void* arg);
ssize_t zynfwemu_read(int fd, void* buffer, size_t size);
void* zynfwemu_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
/* Exported: a program of this project marks a descriptor whose transfers it records itself. */
void zynfwemu_sends_own_records(int fd);

#ifdef __cplusplus
}
#endif
