// zyncam-fwemu [--bus FILE] -- COMMAND ARGS...: runs COMMAND with the simulated bus shown as the
// firewire devices /dev/fw0 (the local node) and /dev/fw1... (one per simulated node).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kLibrary = "libzynfwemu.so";

const char* const kHelp =
    "Usage: zyncam-fwemu [--bus FILE] [--] COMMAND [ARGS...]\n"
    "Runs COMMAND with the simulated IEEE-1394 bus seen as Linux firewire devices: /dev/fw0 is the\n"
    "local node (the host controller), /dev/fw1... one per simulated camera node. Programs built on\n"
    "the firewire character devices (libdc1394 and what uses it) find the simulated cameras there.\n"
    "\n"
    "  --bus FILE   the bus description to simulate (sets ZYN_SIM_BUS); without it the bus\n"
    "               ZYN_SIM_BUS names, else the default bus\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "The emulator library is taken from ZYN_FWEMU_LIBRARY when set.\n";

// On failure access leaves its reason in errno, which main prints for a bus file it cannot read.
bool readable(const std::string& path) {
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

// The library beside this program's build tree, or in the installed library folder.
std::string findLibrary() {
    // A set variable ends the search at once, without a check that the file can be read.
    if (const char* given = std::getenv("ZYN_FWEMU_LIBRARY")) return given;
    std::vector<char> self(4096);
    // readlink writes no terminating null, so the path is built from the returned length n.
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n > 0) {
        std::string dir(self.data(), static_cast<std::size_t>(n));
        // Two cuts at the last slash: /opt/z/bin/zyncam-fwemu gives dir /opt/z/bin and prefix
        // /opt/z. The library beside the program is tried before the one under the prefix.
        dir.erase(dir.find_last_of('/'));
        const std::string prefix = dir.substr(0, dir.find_last_of('/'));
        for (const std::string& candidate :
             {dir + "/" + kLibrary, prefix + "/" + ZYN_FWEMU_INSTALL_LIBDIR + "/" + kLibrary})
            if (readable(candidate)) return candidate;
    }
    if (readable(ZYN_FWEMU_BUILD_LIBRARY)) return ZYN_FWEMU_BUILD_LIBRARY;
    return {};
}

int usage(const char* problem) {
    std::fprintf(stderr, "zyncam-fwemu: %s\n%s", problem, "Try 'zyncam-fwemu --help'.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    const char* bus = nullptr;
    // Stops at the first argument that is no option, leaving i at COMMAND, so that options after
    // it belong to COMMAND and are not read here.
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("zyncam-fwemu %s\n", ZYN_VERSION_TEXT);
            return 0;
        }
        if (a == "--bus") {
            if (i + 1 >= argc) return usage("--bus needs a file");
            bus = argv[++i];
            continue;
        }
        if (a.rfind("--bus=", 0) == 0) {
            bus = argv[i] + 6;
            continue;
        }
        if (a == "--") {
            ++i;
            break;
        }
        // A lone "-" is no option and passes as the command.
        if (a.size() > 1 && a[0] == '-') return usage(("unknown option " + a).c_str());
        break;
    }
    if (i >= argc) return usage("no command given");
    if (bus) {
        if (!readable(bus)) {
            std::fprintf(stderr, "zyncam-fwemu: cannot read the bus description %s: %s\n", bus, std::strerror(errno));
            return 2;
        }
        // Replaces an inherited value; the command gets it because execvp keeps this environment.
        setenv("ZYN_SIM_BUS", bus, 1);
    }
    const std::string library = findLibrary();
    if (library.empty()) {
        std::fprintf(stderr, "zyncam-fwemu: %s not found beside the program nor in its library folder\n", kLibrary);
        return 2;
    }
    // After what is preloaded already (a sanitizer's runtime must stay first).
    std::string preload = library;
    // With LD_PRELOAD=a.so the result is "a.so:" followed by the library. An empty value counts as
    // unset, so the list gets no empty first entry.
    if (const char* existing = std::getenv("LD_PRELOAD"); existing && *existing) preload = std::string(existing) + ":" + library;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // Returns only on failure. For "--bus b.txt -- prog -x" i is 4, and the command sees prog, -x
    // and the null pointer that ends argv.
    execvp(argv[i], argv + i);
    std::fprintf(stderr, "zyncam-fwemu: cannot run %s: %s\n", argv[i], std::strerror(errno));
    // The status shells use for a command that was not found, apart from the 2 of this program's
    // own errors.
    return 127;
}
