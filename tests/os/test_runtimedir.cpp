/*
 * Drives os::RuntimeDirectory by pointing XDG_RUNTIME_DIR at fresh temporary directories, then
 * comparing both the status it returns and the sentence it leaves in problem(). The class is used
 * only through static calls, so the environment variable is the input that selects the directory,
 * and each test sets it before the first call. path() and objectPath() hand out names, while
 * create() opens files and checks the directory again at that moment. The fixture puts the
 * variable back afterwards, because it belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "childprocess.h"
#include "os/runtimedir.h"

namespace {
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
    // The folder exists beforehand and is too open, so path() has to change it from 0755 to 0700
    // rather than make it.
    ASSERT_EQ(::mkdir((base + "/zynvistrel").c_str(), 0755), 0);
    std::string dir;
    ASSERT_EQ(os::RuntimeDirectory::path(dir), os::status::Success);
    EXPECT_EQ(dir, base + "/zynvistrel");
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask drops the file type bits, so 040700 compares as 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // tightened

    std::string other = makeTempDir("rtdir");
    // The link leads to the very folder accepted a moment ago, so the refusal can only be about
    // the link itself: path() must not follow it.
    ASSERT_EQ(::symlink(dir.c_str(), (other + "/zynvistrel").c_str()), 0);
    ::setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    EXPECT_EQ(os::RuntimeDirectory::path(dir), os::status::AccessDenied);
    EXPECT_EQ(os::RuntimeDirectory::problem(), "the runtime directory " + other +
                                                    "/zynvistrel is not a directory; set XDG_RUNTIME_DIR to a "
                                                    "private directory of yours");
    // Made first by another user (only root can make that happen here).
    if (::geteuid() == 0) {
        std::string taken = makeTempDir("rtdir");
        // Mode 0700 is already right, which leaves the owner as the only reason to refuse.
        ASSERT_EQ(::mkdir((taken + "/zynvistrel").c_str(), 0700), 0);
        ASSERT_EQ(::chown((taken + "/zynvistrel").c_str(), 1, 1), 0);
        ::setenv("XDG_RUNTIME_DIR", taken.c_str(), 1);
        EXPECT_EQ(os::RuntimeDirectory::path(dir), os::status::AccessDenied);
        // Only the part about the owner is compared; on failure the full sentence is printed.
        EXPECT_NE(os::RuntimeDirectory::problem().find("/zynvistrel belongs to user 1, not to you (user 0)"),
                  std::string::npos)
            << os::RuntimeDirectory::problem();
    }

    std::string file;
    ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    EXPECT_EQ(os::RuntimeDirectory::objectPath("mutex", "", file), os::status::InvalidParameter);
    EXPECT_EQ(os::RuntimeDirectory::objectPath("mutex", std::string(161, 'a'), file),
              os::status::InvalidParameter);
    // The slash (0x2F) becomes %2F and the backslash (0x5C) becomes %5C, while the dots stay.
    // Without a separator the name is one file inside the directory, so ".." cannot climb out of
    // it.
    ASSERT_EQ(os::RuntimeDirectory::objectPath("mutex", "a/b\\..c", file), os::status::Success);
    EXPECT_EQ(file, base + "/zynvistrel/mutex-a%2Fb%5C..c");
}

// XDG_RUNTIME_DIR itself must be the user's and closed to others' writes: whoever can write there can
// swap our folder.
TEST_F(RuntimeDir, AnXdgRuntimeDirOthersCanWriteIntoIsRefusedByName) {
    std::string base = makeTempDir("rtdir");
    ASSERT_EQ(::chmod(base.c_str(), 0777), 0);
    ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    std::string dir;
    EXPECT_EQ(os::RuntimeDirectory::path(dir), os::status::AccessDenied);
    // The message names the variable's own directory, not the folder below it, since that is the
    // one the user has to change.
    EXPECT_EQ(os::RuntimeDirectory::problem(), "XDG_RUNTIME_DIR " + base +
                                                    " is writable by other users; set XDG_RUNTIME_DIR to a private "
                                                    "directory of yours");
    // The earlier refusal is not remembered: the same directory passes as soon as its mode is
    // right.
    ASSERT_EQ(::chmod(base.c_str(), 0700), 0);
    EXPECT_EQ(os::RuntimeDirectory::path(dir), os::status::Success);
}

// The check is made at each creation: a folder swapped in after the directory was first used, or the
// directory opened to others, gets no files, although the path was handed out before.
TEST_F(RuntimeDir, FilesAreMadeOnlyInTheDirectoryFirstCheckedWhileItStaysPrivate) {
    std::string base = makeTempDir("rtdir");
    ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    std::string file;
    // Nothing in the test makes the zynvistrel folder; these calls do, and the chmod below relies
    // on it.
    ASSERT_EQ(os::RuntimeDirectory::objectPath("mutex", "Swapped", file), os::status::Success);
    int fd = os::RuntimeDirectory::create(file, O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    // Once in use, a folder at 0755 is refused, not tightened as path() did in the first test. The
    // file already exists and could be opened, so the -1 comes from the directory check.
    ASSERT_EQ(::chmod((base + "/zynvistrel").c_str(), 0755), 0);
    EXPECT_EQ(os::RuntimeDirectory::create(file, O_RDWR | O_CREAT, 0600), -1);
    EXPECT_EQ(os::RuntimeDirectory::problem(), "the runtime directory " + base +
                                                    "/zynvistrel is no longer private; set XDG_RUNTIME_DIR to a "
                                                    "private directory of yours");
    // Private again, so the next refusal can only come from the swap.
    ASSERT_EQ(::chmod((base + "/zynvistrel").c_str(), 0700), 0);

    // Renaming keeps the old folder alive, so its inode number cannot be reused for the new one.
    // The replacement has the same path, owner and mode, and only its identity differs.
    ASSERT_EQ(::rename((base + "/zynvistrel").c_str(), (base + "/moved").c_str()), 0);
    ASSERT_EQ(::mkdir((base + "/zynvistrel").c_str(), 0700), 0);  // as an attacker with write access would
    EXPECT_EQ(os::RuntimeDirectory::create(file, O_RDWR | O_CREAT, 0600), -1);
    EXPECT_EQ(os::RuntimeDirectory::problem(), "the runtime directory " + base +
                                                    "/zynvistrel was replaced while in use; set XDG_RUNTIME_DIR to a "
                                                    "private directory of yours");
    struct stat st {};
    // The first file moved away with the old folder, so finding one at this path would mean
    // create() had written into the replacement.
    EXPECT_NE(::stat(file.c_str(), &st), 0);
    // A file name outside the directory is no business of this call.
    EXPECT_EQ(os::RuntimeDirectory::create(base + "/other", O_RDWR | O_CREAT, 0600), -1);
}
