/*
 * Finds or makes the user's private runtime directory and opens files in it. path() picks the
 * directory, checks it and caches its name together with an open descriptor; objectPath() builds
 * on path() to turn an object's name into a file path there. create() opens such a path relative
 * to the cached descriptor, so it fails with EINVAL until path() has succeeded. A failed check
 * leaves its text in lastProblem, which problem() hands out, and one mutex guards all this shared
 * state.
 */
#include "os/runtimedir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace os {

namespace {

Status ensurePrivateDir(const std::string& dir, std::string& why) {
    const std::string advice = "; set XDG_RUNTIME_DIR to a private directory of yours";
    // An existing entry is accepted here, so everything below has to judge what already stands at
    // that name.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "the runtime directory " + dir + " cannot be made: " + std::strerror(errno) + advice;
        return errno == EACCES ? status::AccessDenied : status::GenFailure;
    }
    struct stat st {};
    // lstat() does not follow a symbolic link, so a link at this name fails the directory test
    // even when it leads to a directory.
    if (::lstat(dir.c_str(), &st) != 0) {
        why = "the runtime directory " + dir + " cannot be examined: " + std::strerror(errno) + advice;
        return status::GenFailure;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "the runtime directory " + dir + " is not a directory" + advice;
        return status::AccessDenied;
    }
    if (st.st_uid != ::geteuid()) {
        why = "the runtime directory " + dir + " belongs to user " + std::to_string(st.st_uid) +
              ", not to you (user " + std::to_string(::geteuid()) + ")" + advice;
        return status::AccessDenied;
    }
    // A directory of ours with a wider mode, such as 0755, is narrowed instead of refused.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        why = "the runtime directory " + dir + " cannot be made private: " + std::strerror(errno) + advice;
        return status::AccessDenied;
    }
    return status::Success;
}

// XDG_RUNTIME_DIR itself: a directory of the user that nobody else may write into, or whoever can could
// swap our folder inside it.
Status checkBase(const std::string& base, std::string& why) {
    const std::string advice = "; set XDG_RUNTIME_DIR to a private directory of yours";
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0) {
        why = "XDG_RUNTIME_DIR " + base + " cannot be examined: " + std::strerror(errno) + advice;
        return status::GenFailure;
    }
    if (st.st_uid != ::geteuid()) {
        why = "XDG_RUNTIME_DIR " + base + " belongs to user " + std::to_string(st.st_uid) + ", not to you (user " +
              std::to_string(::geteuid()) + ")" + advice;
        return status::AccessDenied;
    }
    // 022 is write permission for group and others: 0755 passes, 0775 leaves 020 and is refused.
    if ((st.st_mode & 022) != 0) {
        why = "XDG_RUNTIME_DIR " + base + " is writable by other users" + advice;
        return status::AccessDenied;
    }
    return status::Success;
}

std::mutex cacheMutex;
std::string cachedBase;  // the environment value the cached directory was made for
std::string cachedDir;
int cachedFd = -1;  // the cached directory, opened once: files are made relative to it
std::string lastProblem;

}  // namespace

Status RuntimeDirectory::path(std::string& out) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string base = xdg && *xdg == '/' ? std::string(xdg) : std::string();
    struct stat st {};
    if (!base.empty() && (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        base.clear();  // set but gone
    std::lock_guard lock(cacheMutex);
    // cachedBase is also empty for the /tmp fallback, so a filled cachedDir is what shows that
    // something is cached.
    if (!cachedDir.empty() && cachedBase == base) {
        out = cachedDir;
        return status::Success;
    }
    if (!base.empty())
        if (Status s = checkBase(base, lastProblem); s != status::Success) return s;
    std::string dir = base.empty() ? "/tmp/zynvistrel-" + std::to_string(::geteuid()) : base + "/zynvistrel";
    if (Status s = ensurePrivateDir(dir, lastProblem); s != status::Success) return s;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        lastProblem = "the runtime directory " + dir + " cannot be opened: " + std::strerror(errno) +
                      "; set XDG_RUNTIME_DIR to a private directory of yours";
        return status::AccessDenied;
    }
    // The cache changes only after the checks above have passed; a failure there leaves the former
    // directory in use for create().
    if (cachedFd >= 0) ::close(cachedFd);
    cachedFd = fd;
    lastProblem.clear();
    cachedBase = base;
    cachedDir = dir;
    out = dir;
    return status::Success;
}

int RuntimeDirectory::create(const std::string& file, int flags, unsigned mode) {
    const std::size_t slash = file.rfind('/');
    std::lock_guard lock(cacheMutex);
    // Only a name directly inside the cached directory is accepted: with /run/u as the directory,
    // /run/u/a has its last slash at 6, which equals the directory's length, and /run/u/b/a does
    // not.
    if (slash == std::string::npos || cachedFd < 0 || file.compare(0, slash, cachedDir) != 0 ||
        slash != cachedDir.size()) {
        errno = EINVAL;
        return -1;
    }
    // Still ours and private, and still the directory its path names: a folder swapped in (or the
    // directory made open to others) since it was opened is refused rather than used.
    struct stat held {}, named {};
    const bool same = ::fstat(cachedFd, &held) == 0 && ::lstat(cachedDir.c_str(), &named) == 0 &&
                      held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    // 077 refuses any right for group and others, reading too, unlike the check of the base
    // directory.
    if (!same || held.st_uid != ::geteuid() || (held.st_mode & 077) != 0) {
        lastProblem = "the runtime directory " + cachedDir +
                      (same ? " is no longer private" : " was replaced while in use") +
                      "; set XDG_RUNTIME_DIR to a private directory of yours";
        errno = EACCES;
        return -1;
    }
    return ::openat(cachedFd, file.c_str() + slash + 1, flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
}

std::string RuntimeDirectory::problem() {
    std::lock_guard lock(cacheMutex);
    return lastProblem;
}

Status RuntimeDirectory::objectPath(std::string_view kind, std::string_view name, std::string& out) {
    // The limit counts the name's bytes before escaping.
    if (name.empty() || name.size() > 160) return status::InvalidParameter;
    std::string dir;
    if (Status s = path(dir); s != status::Success) return s;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string file(kind);
    file += '-';
    // An escaped '/' cannot lead into another directory, and '%' itself is escaped, so two names
    // of one kind never share a file: with kind k, a/b becomes k-a%2Fb and a%2Fb becomes
    // k-a%252Fb. The unsigned type keeps the index c >> 4 from going negative.
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
        if (plain) {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    out = dir + "/" + file;
    return status::Success;
}

}  // namespace os
