// Every test process gets a runtime directory of its own, made afresh and removed when the process
// ends: named objects and the simulated bus that all processes of a user share never meet those of
// test processes running beside it, nor what an earlier run left behind. Child processes inherit it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Declared first: made before the directory, gone after everything else of this file.
struct Removal {
    std::string dir;
    pid_t owner = 0;
    ~Removal() {
        std::error_code ec;
        if (!dir.empty() && ::getpid() == owner) std::filesystem::remove_all(dir, ec);
    }
} removal;

const bool testRuntime = [] {
    const char* tmp = std::getenv("ZYN_TEST_TMP");
    if (tmp == nullptr || *tmp == '\0' || std::getenv("ZYN_TEST_RUNTIME_SET") != nullptr) return false;
    const std::string base = std::string(tmp) + "/rt";
    mkdir(tmp, 0700);
    mkdir(base.c_str(), 0700);
    std::string dir = base + "/XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) return false;
    setenv("ZYN_TEST_RUNTIME_SET", "1", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    removal.dir = dir;
    removal.owner = ::getpid();
    return true;
}();

}  // namespace
