// Named objects of the tests (slots, the singleton mutex) live in a runtime directory of this build
// tree, so test runs of other trees on the same machine never meet them. Child processes inherit it.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {
const bool privateRuntime = [] {
    const char* tmp = std::getenv("ZYN_TEST_TMP");
    if (tmp == nullptr || *tmp == '\0') return false;
    const std::string dir = std::string(tmp) + "/runtime";
    mkdir(tmp, 0700);
    mkdir(dir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return true;
}();
}  // namespace
