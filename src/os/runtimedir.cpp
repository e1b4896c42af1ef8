/*
 * Picks the per-user directory from the environment, makes or checks it, and builds file paths
 * inside it. objectPath asks path for the directory, and path has ensurePrivateDir vet a new
 * choice before caching it. The cache and the last failure text share one mutex, which
 * ensurePrivateDir relies on its caller to hold.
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
    // An existing entry is accepted here because the checks below decide whether it may be used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "the runtime directory " + dir + " cannot be made: " + std::strerror(errno) + advice;
        return errno == EACCES ? status::AccessDenied : status::GenFailure;
    }
    struct stat st {};
    // lstat does not follow a symlink, so a link to a directory fails the S_ISDIR test.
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
    // The owner is checked first, so this changes the mode of the user's own directory only.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        why = "the runtime directory " + dir + " cannot be made private: " + std::strerror(errno) + advice;
        return status::AccessDenied;
    }
    return status::Success;
}

std::mutex cacheMutex;
std::string cachedBase;  // the environment value the cached directory was made for
std::string cachedDir;
std::string lastProblem;

}  // namespace

Status RuntimeDirectory::path(std::string& out) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty value counts as unset.
    std::string base = xdg && *xdg == '/' ? std::string(xdg) : std::string();
    struct stat st {};
    if (!base.empty() && (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        base.clear();  // set but gone
    std::lock_guard lock(cacheMutex);
    // An empty cachedBase also stands for the /tmp fallback, so cachedDir tells whether anything
    // is cached yet.
    if (!cachedDir.empty() && cachedBase == base) {
        out = cachedDir;
        return status::Success;
    }
    std::string dir = base.empty() ? "/tmp/zynvistrel-" + std::to_string(::geteuid()) : base + "/zynvistrel";
    // On failure the cache keeps its old content and the reason stays in lastProblem.
    if (Status s = ensurePrivateDir(dir, lastProblem); s != status::Success) return s;
    lastProblem.clear();
    cachedBase = base;
    cachedDir = dir;
    out = dir;
    return status::Success;
}

std::string RuntimeDirectory::problem() {
    std::lock_guard lock(cacheMutex);
    return lastProblem;
}

Status RuntimeDirectory::objectPath(std::string_view kind, std::string_view name, std::string& out) {
    if (name.empty() || name.size() > 160) return status::InvalidParameter;
    std::string dir;
    if (Status s = path(dir); s != status::Success) return s;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string file(kind);
    file += '-';
    // Unsigned, so that bytes from 0x80 up give valid indexes into hex.
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
        if (plain) {
            file += static_cast<char>(c);
        } else {
            // '/' (0x2F) becomes %2F. '%' itself becomes %25, so two different names cannot give
            // the same text.
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    out = dir + "/" + file;
    return status::Success;
}

}  // namespace os
