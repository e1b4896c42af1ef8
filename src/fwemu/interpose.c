/* The C library calls a program makes on device files, taken over for /dev/fwN and for the
 * descriptors the emulator handed out; everything else goes to the next definition (the C library)
 * untouched. The real functions are found once with dlsym(RTLD_NEXT); the paths through here allocate
 * nothing except one small record per listing of /dev. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include "fwemu/bridge.h"

/* Default visibility lets the dynamic linker bind the program's own calls to these definitions,
   even in a build that hides symbols by default. */
#define EXPORT __attribute__((visibility("default")))
/* The character device major number the kernel gives firewire devices on most systems. */
enum { kFwMajor = 243, kMaxListed = 64 };

/* Defines real_NAME(), which looks the function up on first use and keeps the pointer. RTLD_NEXT
   searches only the objects after this one, so the lookup does not find the wrapper itself and
   recurse. The result stays null when no later object has the symbol, which the versioned stat
   wrappers test for before they call it. */
#define REAL(name)                                                     \
    static __typeof__(&name) real_##name##_fn;                         \
    static __typeof__(&name) real_##name(void) {                       \
        if (!real_##name##_fn) real_##name##_fn = (__typeof__(&name))dlsym(RTLD_NEXT, #name); \
        return real_##name##_fn;                                       \
    }

/* Declarations the C library no longer gives in its headers (older programs still call them). */
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
ssize_t __read_chk(int fd, void* buffer, size_t size, size_t buflen);
int __xstat(int ver, const char* path, struct stat* st);
int __xstat64(int ver, const char* path, struct stat64* st);
int __lxstat(int ver, const char* path, struct stat* st);
int __lxstat64(int ver, const char* path, struct stat64* st);
int __fxstat(int ver, int fd, struct stat* st);
int __fxstat64(int ver, int fd, struct stat64* st);
int __fxstatat(int ver, int dirfd, const char* path, struct stat* st, int flags);
int __fxstatat64(int ver, int dirfd, const char* path, struct stat64* st, int flags);

/* Each accessor returns a function pointer, hence the double call in the wrappers:
   real_open()(path, flags, mode) first fetches the pointer, then calls through it. */
REAL(open)
REAL(open64)
REAL(__open_2)
REAL(__open64_2)
REAL(openat)
REAL(openat64)
REAL(__openat_2)
REAL(__openat64_2)
REAL(close)
REAL(read)
REAL(__read_chk)
REAL(ioctl)
REAL(mmap)
REAL(mmap64)
REAL(opendir)
REAL(closedir)
REAL(readdir)
REAL(readdir64)
REAL(rewinddir)
REAL(stat)
REAL(stat64)
REAL(lstat)
REAL(lstat64)
REAL(fstat)
REAL(fstat64)
REAL(fstatat)
REAL(fstatat64)
REAL(__xstat)
REAL(__xstat64)
REAL(__lxstat)
REAL(__lxstat64)
REAL(__fxstat)
REAL(__fxstat64)
REAL(__fxstatat)
REAL(__fxstatat64)
REAL(statx)
REAL(access)
REAL(faccessat)
REAL(getxattr)
REAL(lgetxattr)
REAL(listxattr)
REAL(llistxattr)

/* ---- paths ---- */

/* The device index for an absolute path, or -1; relative paths are never emulated. */
static int device_of(int dirfd, const char* path) {
    (void)dirfd;
    /* A cheap filter before the bridge is asked. It compares four characters only, so "/dev/null"
       and "/device" pass it as well and the bridge decides on them. A null path gives -1 and so
       reaches the real function, which reports it in its own way. Ignoring dirfd is right because
       the *at calls do not use it for an absolute path. */
    if (!path || path[0] != '/' || strncmp(path, "/dev", 4) != 0) return -1;
    return zynfwemu_device_index(path);
}

static int open_device(int index, int flags) {
    /* An exclusive create must fail on a name that exists, and an emulated path counts as one.
       O_CREAT without O_EXCL goes on as an ordinary open. */
    if ((flags & O_CREAT) && (flags & O_EXCL)) {
        errno = EEXIST;
        return -1;
    }
    /* A device node is not a directory, so the open fails as it would on a real node. */
    if (flags & O_DIRECTORY) {
        errno = ENOTDIR;
        return -1;
    }
    return zynfwemu_open(index, flags);
}

/* The mode may be read only when the caller passed one, since fetching an absent variadic argument
   is undefined. The test uses __O_TMPFILE because O_TMPFILE also contains the O_DIRECTORY bit:
   with O_TMPFILE here, a plain O_DIRECTORY open would seem to carry a mode. Otherwise the mode is
   0, which the real open ignores. */
static mode_t mode_arg(int flags, va_list ap) {
    return (flags & (O_CREAT | __O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

/* open, open64 and openat, openat64 take a mode after the flags; their fortified forms take none. */
#define OPEN(name)                                                      \
    EXPORT int name(const char* path, int flags, ...) {                 \
        va_list ap;                                                     \
        va_start(ap, flags);                                            \
        const mode_t mode = mode_arg(flags, ap);                        \
        va_end(ap);                                                     \
        const int index = device_of(AT_FDCWD, path);                    \
        if (index >= 0) return open_device(index, flags);               \
        return real_##name()(path, flags, mode);                        \
    }
/* Paths that are not emulated go to the real fortified function rather than to plain open, so the
   C library's check for O_CREAT without a mode stays in force for them. */
#define OPEN_FORTIFIED(name)                                            \
    EXPORT int name(const char* path, int flags) {                      \
        const int index = device_of(AT_FDCWD, path);                    \
        if (index >= 0) return open_device(index, flags);               \
        return real_##name()(path, flags);                              \
    }
/* A relative path gets index -1 whatever dirfd refers to, so it reaches the real function together
   with its dirfd. */
#define OPENAT(name)                                                    \
    EXPORT int name(int dirfd, const char* path, int flags, ...) {      \
        va_list ap;                                                     \
        va_start(ap, flags);                                            \
        const mode_t mode = mode_arg(flags, ap);                        \
        va_end(ap);                                                     \
        const int index = device_of(dirfd, path);                       \
        if (index >= 0) return open_device(index, flags);               \
        return real_##name()(dirfd, path, flags, mode);                 \
    }
#define OPENAT_FORTIFIED(name)                                          \
    EXPORT int name(int dirfd, const char* path, int flags) {           \
        const int index = device_of(dirfd, path);                       \
        if (index >= 0) return open_device(index, flags);               \
        return real_##name()(dirfd, path, flags);                       \
    }
OPEN(open)
OPEN(open64)
OPEN_FORTIFIED(__open_2)
OPEN_FORTIFIED(__open64_2)
OPENAT(openat)
OPENAT(openat64)
OPENAT_FORTIFIED(__openat_2)
OPENAT_FORTIFIED(__openat64_2)

/* ---- descriptors ---- */

EXPORT int close(int fd) {
    /* The bridge has to see the close of a descriptor it handed out; the C library's close would
       end it without the bridge hearing of it. */
    if (zynfwemu_is_emulated(fd)) return zynfwemu_close(fd);
    return real_close()(fd);
}

EXPORT ssize_t read(int fd, void* buffer, size_t size) {
    if (zynfwemu_is_emulated(fd)) return zynfwemu_read(fd, buffer, size);
    return real_read()(fd, buffer, size);
}

EXPORT ssize_t __read_chk(int fd, void* buffer, size_t size, size_t buflen) {
    /* The check stands before the choice of reader so that emulated reads keep the overflow
       protection too: a 16-byte read into an 8-byte buffer aborts on either path. */
    if (size > buflen) abort(); /* what the fortified C library does */
    if (zynfwemu_is_emulated(fd)) return zynfwemu_read(fd, buffer, size);
    return real___read_chk()(fd, buffer, size, buflen);
}

EXPORT int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    /* The third argument is taken as a pointer whatever the request is, and is handed on without
       being looked at here. What it means depends on the request, which the receiver of the call
       decodes. */
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (zynfwemu_is_emulated(fd)) return zynfwemu_ioctl(fd, request, arg);
    return real_ioctl()(fd, request, arg);
}

/* This project's Linux driver finds this with dlsym and marks its descriptors: its core sends the bus
 * event records of its transfers itself. */
EXPORT void zynfwemu_own_records(int fd) {
    zynfwemu_sends_own_records(fd);
}

EXPORT void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    /* An anonymous mapping has no file behind it and its fd is ignored, commonly -1, so the bridge
       is not asked about it. */
    if (!(flags & MAP_ANONYMOUS) && zynfwemu_is_emulated(fd))
        return zynfwemu_mmap(address, length, protection, flags, fd, offset);
    return real_mmap()(address, length, protection, flags, fd, offset);
}

EXPORT void* mmap64(void* address, size_t length, int protection, int flags, int fd, off64_t offset) {
    if (!(flags & MAP_ANONYMOUS) && zynfwemu_is_emulated(fd))
        return zynfwemu_mmap(address, length, protection, flags, fd, (off_t)offset);
    /* The 64-bit offset reaches the real mmap64 unchanged; the cast in the emulated branch loses
       nothing where off_t is 64 bits wide as well. */
    return real_mmap64()(address, length, protection, flags, fd, offset);
}

/* ---- status ---- */

static void fill_device_stat(int index, struct stat* st) {
    /* Whatever is not set below stays zero: the size is 0, and owner and group are 0, which is
       root. */
    memset(st, 0, sizeof *st);
    st->st_dev = makedev(0, 5);
    /* The index makes the inode number distinct for each device. The directory entries use the
       same base, so d_ino from readdir equals st_ino from stat: device 2 has 0x46570002 in both.
       Change the two together. */
    st->st_ino = 0x46570000u + (unsigned)index;
    st->st_mode = S_IFCHR | 0660;
    st->st_nlink = 1;
    /* The index is the minor number, so device 2 shows as 243:2. */
    st->st_rdev = makedev(kFwMajor, (unsigned)index);
    st->st_blksize = 4096;
    /* The clock is read once and copied, so the three times agree within one call, but a later
       call on the same device reports later ones. */
    clock_gettime(CLOCK_REALTIME, &st->st_mtim);
    st->st_atim = st->st_mtim;
    st->st_ctim = st->st_mtim;
}

/* Fills *st for a present device path; -1 with ENOENT for an absent one; 1 for any other path. */
static int device_stat(int dirfd, const char* path, struct stat* st) {
    /* A path can have an index while its device is absent, so having an index and being present
       are separate questions. Callers return any result of 0 or below as their own and go to the C
       library only on 1. */
    const int index = device_of(dirfd, path);
    if (index < 0) return 1;
    if (!zynfwemu_is_present(index)) {
        errno = ENOENT;
        return -1;
    }
    fill_device_stat(index, st);
    return 0;
}

/* struct stat64 is struct stat on the 64-bit systems this is built for. */
_Static_assert(sizeof(struct stat) == sizeof(struct stat64), "stat64 differs from stat");

/* The last parameter is a parenthesised argument list, pasted behind real_NAME() to form the call.
   It is evaluated only when r is 1, so the C library is not consulted for an emulated path,
   present or absent. */
#define PATH_STAT(name, type, call)                                            \
    EXPORT int name(const char* path, type* st) {                              \
        const int r = device_stat(AT_FDCWD, path, (struct stat*)st);           \
        return r <= 0 ? r : real_##name()call;                                 \
    }
/* stat and lstat share one body because an emulated path is presented as a device node, not as a
   symbolic link, so there is nothing to follow. */
PATH_STAT(stat, struct stat, (path, st))
PATH_STAT(stat64, struct stat64, (path, st))
PATH_STAT(lstat, struct stat, (path, st))
PATH_STAT(lstat64, struct stat64, (path, st))

#define VER_PATH_STAT(name, type)                                                   \
    EXPORT int name(int ver, const char* path, type* st) {                          \
        const int r = device_stat(AT_FDCWD, path, (struct stat*)st);                \
        if (r <= 0) return r;                                                       \
        if (real_##name()) return real_##name()(ver, path, st);                     \
        return (int)syscall(SYS_newfstatat, AT_FDCWD, path, st, 0);                 \
    }
VER_PATH_STAT(__xstat, struct stat)
VER_PATH_STAT(__xstat64, struct stat64)
VER_PATH_STAT(__lxstat, struct stat)
VER_PATH_STAT(__lxstat64, struct stat64)

EXPORT int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
    /* The flags matter only to the real call; for an emulated path they change nothing. */
    const int r = device_stat(dirfd, path, st);
    return r <= 0 ? r : real_fstatat()(dirfd, path, st, flags);
}

EXPORT int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
    /* The cast relies on the size assertion above: the filler writes a struct stat into the
       caller's struct stat64. */
    const int r = device_stat(dirfd, path, (struct stat*)st);
    return r <= 0 ? r : real_fstatat64()(dirfd, path, st, flags);
}

EXPORT int __fxstatat(int ver, int dirfd, const char* path, struct stat* st, int flags) {
    const int r = device_stat(dirfd, path, st);
    if (r <= 0) return r;
    /* The pointer is null when the C library does not export this older entry point. The system
       call then does the work; it has no version argument, and syscall() sets errno and returns -1
       on failure just as the library function would. */
    if (real___fxstatat()) return real___fxstatat()(ver, dirfd, path, st, flags);
    return (int)syscall(SYS_newfstatat, dirfd, path, st, flags);
}

EXPORT int __fxstatat64(int ver, int dirfd, const char* path, struct stat64* st, int flags) {
    const int r = device_stat(dirfd, path, (struct stat*)st);
    if (r <= 0) return r;
    if (real___fxstatat64()) return real___fxstatat64()(ver, dirfd, path, st, flags);
    return (int)syscall(SYS_newfstatat, dirfd, path, st, flags);
}

/* The device an emulated descriptor was opened on is not recorded here; fstat shows a device node. */
EXPORT int fstat(int fd, struct stat* st) {
    /* Presence is not asked about: a descriptor that the bridge still counts as its own gets an
       answer even after its device has gone. */
    if (zynfwemu_is_emulated(fd)) {
        fill_device_stat(0, st);
        return 0;
    }
    return real_fstat()(fd, st);
}

EXPORT int fstat64(int fd, struct stat64* st) {
    if (zynfwemu_is_emulated(fd)) {
        fill_device_stat(0, (struct stat*)st);
        return 0;
    }
    return real_fstat64()(fd, st);
}

EXPORT int __fxstat(int ver, int fd, struct stat* st) {
    if (zynfwemu_is_emulated(fd)) {
        fill_device_stat(0, st);
        return 0;
    }
    /* As in __fxstatat, a missing library symbol leads to the direct system call. */
    if (real___fxstat()) return real___fxstat()(ver, fd, st);
    return (int)syscall(SYS_fstat, fd, st);
}

EXPORT int __fxstat64(int ver, int fd, struct stat64* st) {
    if (zynfwemu_is_emulated(fd)) {
        fill_device_stat(0, (struct stat*)st);
        return 0;
    }
    if (real___fxstat64()) return real___fxstat64()(ver, fd, st);
    return (int)syscall(SYS_fstat, fd, st);
}

EXPORT int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) {
    struct stat st;
    /* The answer is built in a local struct stat and then translated, so statx reports the same
       mode, inode and device numbers as stat. For an emulated path the caller's flags and mask are
       not consulted. */
    const int r = device_stat(dirfd, path, &st);
    if (r > 0) return real_statx()(dirfd, path, flags, mask, out);
    if (r < 0) return r;
    memset(out, 0, sizeof *out);
    /* Announces the basic set as filled, so the zeros left by the memset, such as size and owner,
       count as real values for the caller. */
    out->stx_mask = STATX_BASIC_STATS;
    out->stx_blksize = (unsigned)st.st_blksize;
    out->stx_nlink = 1;
    out->stx_mode = (unsigned short)st.st_mode;
    out->stx_ino = st.st_ino;
    /* statx carries device numbers as separate halves, so the combined st_rdev is split again: 243
       and the index. */
    out->stx_rdev_major = major(st.st_rdev);
    out->stx_rdev_minor = minor(st.st_rdev);
    out->stx_dev_major = major(st.st_dev);
    out->stx_dev_minor = minor(st.st_dev);
    out->stx_mtime.tv_sec = st.st_mtim.tv_sec;
    return 0;
}

EXPORT int access(const char* path, int mode) {
    const int index = device_of(AT_FDCWD, path);
    if (index < 0) return real_access()(path, mode);
    /* Reading, writing and mere existence are granted on a present device; execution is not, in
       line with the mode 0660 that stat reports. R_OK|W_OK gives 0, while R_OK|X_OK fails with
       EACCES. On an absent device every mode fails with ENOENT. */
    if (zynfwemu_is_present(index) && !(mode & X_OK)) return 0;
    errno = zynfwemu_is_present(index) ? EACCES : ENOENT;
    return -1;
}

EXPORT int faccessat(int dirfd, const char* path, int mode, int flags) {
    const int index = device_of(dirfd, path);
    if (index < 0) return real_faccessat()(dirfd, path, mode, flags);
    /* The path is absolute here, so dirfd plays no part and access finds the same index again. The
       flags are dropped because the answer does not depend on the caller's user or group. */
    return access(path, mode);
}

/* ---- extended attributes: a device node has none (ls -l asks for its security label) ---- */

/* 1 for a path that is not emulated; otherwise -1 with errno as the kernel gives for a node
 * without the attribute, or for an absent node. */
static int device_attribute(const char* path) {
    const int index = device_of(AT_FDCWD, path);
    if (index < 0) return 1;
    /* ENODATA says that the file exists but lacks the attribute, which callers take as an ordinary
       answer. The listing wrappers turn it into 0, an empty list, and pass only ENOENT on as a
       failure. */
    errno = zynfwemu_is_present(index) ? ENODATA : ENOENT;
    return -1;
}

/* The attribute name and buffer are ignored for an emulated path, since the answer is the same for
   any name. */
#define GET_XATTR(name)                                                                  \
    EXPORT ssize_t name(const char* path, const char* attr, void* value, size_t size) {  \
        if (device_attribute(path) < 0) return -1;                                       \
        return real_##name()(path, attr, value, size);                                   \
    }
GET_XATTR(getxattr)
GET_XATTR(lgetxattr)

#define LIST_XATTR(name)                                                  \
    EXPORT ssize_t name(const char* path, char* list, size_t size) {      \
        const int r = device_attribute(path);                             \
        if (r < 0) return errno == ENODATA ? 0 : -1;                      \
        return real_##name()(path, list, size);                           \
    }
LIST_XATTR(listxattr)
LIST_XATTR(llistxattr)

/* ---- listing /dev ---- */

struct dev_listing {
    /* The key of the record: the stream the C library returned. A record exists from opendir to
       closedir of that stream. */
    DIR* dir;
    /* The devices found present when the real entries ran out; valid only while filled is set. */
    int devices[kMaxListed];
    /* next is the position in devices of the entry to hand out, and count is how many are there. */
    int count, next, filled;
    /* Storage for the entry handed to the caller, so it is overwritten by the next emulated entry
       of the same stream and gone after closedir. */
    struct dirent entry;
    struct dirent64 entry64;
    struct dev_listing* link;
};
/* Guards the links of the list, not the fields inside a record. Those are changed without it, so
   threads sharing one stream must take turns themselves, as readdir asks of them anyway. */
static pthread_mutex_t listings_lock = PTHREAD_MUTEX_INITIALIZER;
static struct dev_listing* listings;

/* Compares text only: "/dev", "/dev/" and "/dev//" match, while "/dev/shm" and "/device" fail at
   the first character that is not a slash. */
static int is_dev_directory(const char* name) {
    if (!name || strncmp(name, "/dev", 4) != 0) return 0;
    for (const char* p = name + 4; *p; ++p)
        if (*p != '/') return 0;
    return 1;
}

/* Names the emulated devices take: the real ones of that form are hidden behind them. */
static int is_device_name(const char* name) {
    /* At least one digit must follow and nothing else may: "fw0" and "fw12" match, "fw" and "fw1a"
       do not. */
    if (strncmp(name, "fw", 2) != 0 || !name[2]) return 0;
    for (const char* p = name + 2; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

/* Gives null for a stream on any other directory. The record is used after the lock is released,
   which holds because only closedir of that same stream frees it; a stream must not be closed
   while another thread reads it. */
static struct dev_listing* listing_of(DIR* dir) {
    pthread_mutex_lock(&listings_lock);
    struct dev_listing* l = listings;
    while (l && l->dir != dir) l = l->link;
    pthread_mutex_unlock(&listings_lock);
    return l;
}

EXPORT DIR* opendir(const char* name) {
    /* The real directory is opened first, so failures come from the C library with its errno and
       the record has a stream to be keyed by. */
    DIR* dir = real_opendir()(name);
    if (!dir || !is_dev_directory(name)) return dir;
    /* The zeros matter: filled at 0 makes the first need for an emulated entry fetch the devices. */
    struct dev_listing* l = calloc(1, sizeof *l);
    /* Without memory for the record the open still succeeds, and the stream lists the real
       directory unaltered. */
    if (!l) return dir;
    l->dir = dir;
    pthread_mutex_lock(&listings_lock);
    l->link = listings;
    listings = l;
    pthread_mutex_unlock(&listings_lock);
    return dir;
}

EXPORT int closedir(DIR* dir) {
    /* The record goes before the stream does. Once the real closedir has run, another thread's
       opendir may get the same address, and a record left behind would then be taken for the new
       stream's. */
    pthread_mutex_lock(&listings_lock);
    /* Walking by the address of each link removes the head and a later record in the same way. The
       break after the removal is needed: when the last record was removed, *p is null and the loop
       step would read through it. */
    for (struct dev_listing** p = &listings; *p; p = &(*p)->link)
        if ((*p)->dir == dir) {
            struct dev_listing* l = *p;
            *p = l->link;
            free(l);
            break;
        }
    pthread_mutex_unlock(&listings_lock);
    return real_closedir()(dir);
}

EXPORT void rewinddir(DIR* dir) {
    struct dev_listing* l = listing_of(dir);
    /* Clearing filled as well as next makes the new pass ask for the devices again, so one plugged
       in since then appears. */
    if (l) l->next = l->filled = 0;
    real_rewinddir()(dir);
}

/* The next emulated device of a listing whose real entries have run out, or -1. */
static int next_device(struct dev_listing* l) {
    /* The devices are fetched once per pass, and later calls walk that snapshot. A device coming
       or going in the middle of a listing therefore cannot shift the positions and cause a skipped
       or repeated entry. */
    if (!l->filled) {
        /* readdir signals both its end and an error with null, and callers tell them apart by
           whether errno changed. Anything the bridge does to errno must therefore not show. */
        const int saved = errno;
        l->count = zynfwemu_present_devices(l->devices, kMaxListed);
        l->filled = 1;
        errno = saved;
    }
    /* With two devices the calls give the first, the second and then -1, which repeats until
       rewinddir. */
    return l->next < l->count ? l->devices[l->next++] : -1;
}

/* readdir and readdir64: the real entries without the device names, then the emulated devices. */
#define READDIR(name, type, field)                                              \
    EXPORT struct type* name(DIR* dir) {                                        \
        struct dev_listing* l = listing_of(dir);                                \
        struct type* e;                                                         \
        while ((e = real_##name()(dir)) && l && is_device_name(e->d_name)) {    \
        }                                                                       \
        if (e || !l) return e;                                                  \
        const int index = next_device(l);                                       \
        if (index < 0) return NULL;                                             \
        memset(&l->field, 0, sizeof l->field);                                  \
        l->field.d_ino = 0x46570000u + (unsigned)index;                         \
        l->field.d_reclen = sizeof l->field;                                    \
        l->field.d_type = DT_CHR;                                               \
        snprintf(l->field.d_name, sizeof l->field.d_name, "fw%d", index);       \
        return &l->field;                                                       \
    }
/* Both functions share next and the device snapshot, so a program mixing them continues where it
   was; only the storage of the returned entry is separate. A stream without a record gets its real
   entries unfiltered. */
READDIR(readdir, dirent, entry)
READDIR(readdir64, dirent64, entry64)
