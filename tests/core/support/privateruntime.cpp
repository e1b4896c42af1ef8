// Named objects of the tests (slots, the singleton mutex) live in a runtime directory of this build
// tree and of this test process, so neither other trees' runs nor test cases that CTest runs at the
// same time meet them (the bus slot is one name for all). Child processes inherit it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
const bool privateRuntime = [] {
    const char* tmp = std::getenv("ZYN_TEST_TMP");
    if (tmp == nullptr || *tmp == '\0') return false;
    // A child started by a test inherits its parent's directory instead of making its own.
    if (std::getenv("ZYN_TEST_RUNTIME_SET") != nullptr) return true;
    const std::string base = std::string(tmp) + "/runtime";
    std::string dir = base + "/" + std::to_string(getpid()) + "-XXXXXX";
    mkdir(tmp, 0700);
    mkdir(base.c_str(), 0700);
    if (mkdtemp(dir.data()) == nullptr) return false;
    setenv("ZYN_TEST_RUNTIME_SET", "1", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return true;
}();
}  // namespace
