// Every test process gets its own runtime directory, so named mutexes and mailslots of parallel
// test processes (and of other test runs on the machine) never meet. Helpers inherit it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "childprocess.h"

namespace {
class RuntimeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string dir = makeTempDir("osrt");
        ASSERT_FALSE(dir.empty());
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);
}  // namespace
