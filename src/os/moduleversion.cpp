/*
 * Reads a version number out of a binary by searching its bytes for a text marker followed by four
 * dotted numbers, and works out which file a bare module name stands for. A version query turns
 * the name into a path if needed, then reads the file in overlapping chunks and hands each to the
 * same scanner that serves in-memory blocks. Name lookup prefers modules already loaded and then
 * tries a list of directories, some derived from the paths of the program and of this code.
 * Failures come back as an empty string or an invalid version, not as exceptions of their own.
 */
#include "os/moduleversion.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace os {

namespace {

// Built at run time, so the scanner's own needle never reads as a record in our own files.
const std::string& needle() {
    static const std::string n = std::string("ZYN") + "VERSION:";
    return n;
}

// Digits of one part, at most 9, so no part overflows.
bool parsePart(std::string_view s, std::size_t& i, int& out) {
    std::size_t start = i;
    long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 9) v = v * 10 + (s[i++] - '0');
    // A tenth digit is left unread. After one of the first three parts it then fails the dot test
    // in scan; after the last it is ignored, so a revision of 1234567890 reads as 123456789.
    if (i == start) return false;
    out = static_cast<int>(v);
    return true;
}

bool isFile(const std::string& p) {
    return !p.empty() && ::access(p.c_str(), R_OK) == 0;
}

// A file directly under the root gives an empty string, which still works in findModule: "" + "/"
// + name is a path in the root.
std::string dirOf(const std::string& p) {
    auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

struct LoadedSearch {
    std::string_view name;
    std::string found;
};

// Compares the whole last path component, so "libx.so" does not match a loaded "libx.so.1".
// Returning 1 ends dl_iterate_phdr at the first match; entries with an empty name are passed over.
int visitLoaded(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<LoadedSearch*>(data);
    std::string_view path = info->dlpi_name ? info->dlpi_name : "";
    auto slash = path.rfind('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!path.empty() && base == search->name) {
        search->found = std::string(path);
        return 1;
    }
    return 0;
}

}  // namespace

namespace {
// The first valid record whose marker starts before limit.
ModuleVersion scan(std::string_view bytes, std::size_t limit) {
    const std::string& n = needle();
    // limit bounds only where a marker may start; its digits may run on to the end of bytes. After
    // a malformed record the search resumes one byte further on.
    for (std::size_t at = bytes.find(n); at != std::string_view::npos && at < limit;
         at = bytes.find(n, at + 1)) {
        ModuleVersion v;
        std::size_t i = at + n.size();
        int* parts[] = {&v.major, &v.minor, &v.build, &v.revision};
        bool ok = true;
        for (int p = 0; p < 4 && ok; ++p) {
            ok = parsePart(bytes, i, *parts[p]);
            // Only the first three parts need a dot after them, and the bounds test comes before
            // the read.
            if (ok && p < 3) ok = i < bytes.size() && bytes[i++] == '.';
        }
        if (ok) return v;
    }
    return {};
}
}  // namespace

ModuleVersion findVersionRecord(std::string_view bytes) {
    return scan(bytes, bytes.size());
}

ModuleVersion moduleVersion(std::string_view path) {
    std::string file = path.find('/') == std::string_view::npos ? findModule(path) : std::string(path);
    if (file.empty()) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    // Chunks overlap by a record's length; a marker in the overlap is judged in the next round,
    // when the whole record is in the buffer.
    constexpr std::size_t kChunk = 1 << 20;
    // The longest record: the 11-byte marker, four parts of 9 digits and 3 dots, 50 bytes in all.
    const std::size_t overlap = needle().size() + std::size_t(4 * 9 + 3);
    std::vector<char> buffer(kChunk + overlap);
    std::size_t kept = 0;
    for (;;) {
        in.read(buffer.data() + kept, static_cast<std::streamsize>(kChunk));
        std::size_t got = kept + static_cast<std::size_t>(in.gcount());
        // A short read sets the stream's fail state. If the file ends exactly on a chunk boundary,
        // the next round reads 0 bytes and scans just the kept tail.
        bool last = !in;
        // In a full first round got is 1048576 and limit 1048526, so a marker at 1048530 is left
        // for the next round, where it sits at offset 4.
        std::size_t limit = last ? got : got - overlap;
        if (ModuleVersion v = scan(std::string_view(buffer.data(), got), limit); v.valid()) return v;
        if (last) return {};
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(limit),
                  buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.begin());
        kept = overlap;
    }
}

std::string findModule(std::string_view name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string_view::npos)
        return isFile(std::string(name)) ? std::string(name) : std::string();
    LoadedSearch search{name, {}};
    dl_iterate_phdr(visitLoaded, &search);
    if (!search.found.empty()) return search.found;
    std::vector<std::string> dirs;
    if (const char* ld = std::getenv("LD_LIBRARY_PATH")) {
        std::string_view rest = ld;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            // Empty entries are skipped: "/a::/b" yields /a and /b.
            if (colon != 0) dirs.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    std::string program = programPath();
    if (!program.empty()) {
        dirs.push_back(dirOf(program));
        dirs.push_back(dirOf(program) + "/../lib");
    }
    // Uses this function's own address to find the directory of the module it was linked into,
    // which may differ from the program's.
    if (std::string self = modulePathOf(reinterpret_cast<const void*>(&findModule)); !self.empty())
        dirs.push_back(dirOf(self));
    for (const char* d : {"/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/usr/lib", "/lib"})
        dirs.emplace_back(d);
    // The first readable candidate wins, so the order in which dirs was filled is the search
    // order.
    for (const auto& d : dirs) {
        std::string candidate = d + "/" + std::string(name);
        if (isFile(candidate)) return candidate;
    }
    return {};
}

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved)) return resolved;
    // The main program may be listed by the name it was started with.
    return programPath();
}

std::string programPath() {
    char buf[PATH_MAX];
    // readlink does not add a terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace os
