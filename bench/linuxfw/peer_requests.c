/* Counts the bus requests both stacks send: the executable's own ioctl comes before the emulator's in
 * the symbol order, so every library's requests pass here on their way to it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/firewire-cdev.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <sys/ioctl.h>

static atomic_ulong requests;

unsigned long zyn_peer_bus_requests(void) { return atomic_load(&requests); }

int ioctl(int fd, unsigned long request, ...) {
    static int (*next)(int, unsigned long, ...);
    if (!next) next = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (request == FW_CDEV_IOC_SEND_REQUEST) atomic_fetch_add_explicit(&requests, 1, memory_order_relaxed);
    return next(fd, request, arg);
}
