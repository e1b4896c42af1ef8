/*
 * Checks how os::RuntimeDirectory picks and vets the directory for per-user objects and how it
 * turns an object name into a file name. The test redirects XDG_RUNTIME_DIR to temporary
 * directories prepared in different states, then compares the status, the path and the problem
 * text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "childprocess.h"
#include "os/runtimedir.h"

namespace {
// The variable belongs to the whole process, so it is put back for the tests that run later.
class RuntimeDir : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = std::getenv("XDG_RUNTIME_DIR"); }
    void TearDown() override { ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1); }
    std::string saved_;
};
}  // namespace

TEST_F(RuntimeDir, IsMadePrivateAndRefusedWhenItIsNotPlainlyOurs) {
    std::string base = makeTempDir("rtdir");
    ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    // Looser than the required 0700, so the call has to tighten a directory that already exists.
    ASSERT_EQ(::mkdir((base + "/zynvistrel").c_str(), 0755), 0);
    std::string dir;
    ASSERT_EQ(os::RuntimeDirectory::path(dir), os::status::Success);
    EXPECT_EQ(dir, base + "/zynvistrel");
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // tightened

    std::string other = makeTempDir("rtdir");
    // The link leads to a directory that was just accepted, so the refusal is due to the link
    // itself.
    ASSERT_EQ(::symlink(dir.c_str(), (other + "/zynvistrel").c_str()), 0);
    ::setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    EXPECT_EQ(os::RuntimeDirectory::path(dir), os::status::AccessDenied);
    EXPECT_EQ(os::RuntimeDirectory::problem(), "the runtime directory " + other +
                                                    "/zynvistrel is not a directory; set XDG_RUNTIME_DIR to a "
                                                    "private directory of yours");
    // Made first by another user (only root can make that happen here).
    if (::geteuid() == 0) {
        std::string taken = makeTempDir("rtdir");
        ASSERT_EQ(::mkdir((taken + "/zynvistrel").c_str(), 0700), 0);
        // The mode is already right; only the owner differs.
        ASSERT_EQ(::chown((taken + "/zynvistrel").c_str(), 1, 1), 0);
        ::setenv("XDG_RUNTIME_DIR", taken.c_str(), 1);
        EXPECT_EQ(os::RuntimeDirectory::path(dir), os::status::AccessDenied);
        EXPECT_NE(os::RuntimeDirectory::problem().find("/zynvistrel belongs to user 1, not to you (user 0)"),
                  std::string::npos)
            << os::RuntimeDirectory::problem();
    }

    std::string file;
    ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    EXPECT_EQ(os::RuntimeDirectory::objectPath("mutex", "", file), os::status::InvalidParameter);
    EXPECT_EQ(os::RuntimeDirectory::objectPath("mutex", std::string(161, 'a'), file),
              os::status::InvalidParameter);
    ASSERT_EQ(os::RuntimeDirectory::objectPath("mutex", "a/b\\..c", file), os::status::Success);
    // Slash (2F) and backslash (5C) are percent-encoded, so the name can't add a path level; dots
    // stay.
    EXPECT_EQ(file, base + "/zynvistrel/mutex-a%2Fb%5C..c");
}
