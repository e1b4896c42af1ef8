// Named objects of these tests (slots, the bus slot, the singleton mutex) live in a runtime directory
// of their own per test process, so test cases that CTest runs side by side never meet each other's
// listeners. Peer processes inherit it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
const bool pageRuntime = [] {
    const char* tmp = std::getenv("ZYN_TEST_TMP");
    if (tmp == nullptr || *tmp == '\0') return false;
    const std::string base = std::string(tmp) + "/pageruntime";
    std::string dir = base + "/" + std::to_string(getpid()) + "-XXXXXX";
    mkdir(tmp, 0700);
    mkdir(base.c_str(), 0700);
    if (mkdtemp(dir.data()) == nullptr) return false;
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return true;
}();
}  // namespace
