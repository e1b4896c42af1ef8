// The maker's registers that carry state beyond a plain word: persistent flash, stereo defaults,
// board words, voltages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <filesystem>
#include <fstream>

#include "camerafixture.h"

namespace {

using simtest::Camera;

// Gives each test a flash folder named after it, so tests do not see each other's files. Cameras
// use the folder only if they are built with options_.
class FlashTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("ZYN_TEST_TMP");
        dir_ = std::filesystem::path(tmp ? tmp : "/tmp") /
               ("simflash-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted run may have left; a missing folder is no error.
        std::filesystem::remove_all(dir_);
        options_.flashDirectory = dir_.string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    sim::ProfileOptions options_;
};

TEST_F(FlashTest, ContentsOutliveTheCameraObjectPerSerialNumber) {
    std::vector<std::uint32_t> block(256);
    {
        // The inner scope destroys this camera before the file is examined and a second camera
        // opens it.
        Camera camera("colour-f7", 31, 0, options_);
        EXPECT_EQ(camera.read(0x1240), 0x8000A006u);  // 64 blocks of 1 KB
        const std::uint32_t window = sim::kRegisterSpaceBase + 4 * camera.read(0x1244);
        ASSERT_EQ(camera->readBlock(sim::kCsrHigh, window, block.data(), 256), 0u);
        EXPECT_EQ(block[0], 0xFFFFFFFFu);                              // erased
        EXPECT_FALSE(std::filesystem::exists(dir_ / "flash-31.bin"));  // nothing written yet
        // The words all differ, so a shifted or swapped one would show. The last product wraps to
        // 0x02030400, which is well defined for unsigned arithmetic.
        for (std::uint32_t i = 0; i < 256; ++i) block[i] = 0x01020304u * (i + 1);
        // Block 63 is the last one, bytes 64512 to 65535 of the flash.
        ASSERT_EQ(camera->writeBlock(sim::kCsrHigh, window + 1024 * 63, block.data(), 256), 0u);
    }
    // One written block is enough to create the file at its full size, 64 * 1024 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir_ / "flash-31.bin"), 65536u);
    {
        std::ifstream in(dir_ / "flash-31.bin", std::ios::binary);
        in.seekg(std::streamoff{1024} * 63);
        unsigned char first[4] = {};
        in.read(reinterpret_cast<char*>(first), 4);
        EXPECT_EQ(first[0], 0x01);  // bus byte order: most significant byte first
        EXPECT_EQ(first[3], 0x04);
    }
    Camera again("colour-f7", 31, 0, options_);
    const std::uint32_t window = sim::kRegisterSpaceBase + 4 * again.read(0x1244);
    std::vector<std::uint32_t> back(256);
    ASSERT_EQ(again->readBlock(sim::kCsrHigh, window + 1024 * 63, back.data(), 256), 0u);
    EXPECT_EQ(back, block);
    EXPECT_EQ(again.readAbs(window), 0xFFFFFFFFu);
    // Another serial number has a flash of its own.
    Camera other("colour-f7", 32, 0, options_);
    // The window address found through the previous camera is used again, as both have the same
    // profile.
    EXPECT_EQ(other.readAbs(window + 1024 * 63), 0xFFFFFFFFu);
    // The window ends with the flash.
    std::uint32_t v = 0;
    // The first address past the window; the last valid quadlet is at window + 65532.
    EXPECT_EQ(other->readQuadlet(sim::kCsrHigh, window + 65536, v), os::status::GenFailure);
}

TEST_F(FlashTest, AShortFileKeepsItsBytesAndTheRestReadsErased) {
    std::filesystem::create_directories(dir_);
    // The temporary stream closes at the end of this statement, so the 100 bytes are in the file
    // before the camera is built.
    std::ofstream(dir_ / "flash-33.bin", std::ios::binary) << std::string(100, '\xAB');
    Camera camera("colour-f7", 33, 0, options_);
    const std::uint32_t window = sim::kRegisterSpaceBase + 4 * camera.read(0x1244);
    const std::uint32_t word = 0x01020304u;
    ASSERT_EQ(camera->writeBlock(sim::kCsrHigh, window + 1024 * 63, &word, 1), 0u);
    // Read while the camera still exists, so the write has to reach the file without waiting for
    // the destructor.
    std::ifstream in(dir_ / "flash-33.bin", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 65536u);
    EXPECT_EQ(bytes.substr(0, 100), std::string(100, '\xAB'));
    // The gap between the old bytes and the written block, 64512 - 100 = 64412 bytes, has to be
    // filled with the erased value and not with zeros.
    EXPECT_EQ(bytes.substr(100, 1024 * 63 - 100), std::string(1024 * 63 - 100, '\xFF'));
    EXPECT_EQ(bytes.substr(1024 * 63, 4), "\x01\x02\x03\x04");
}

// The flash is the user's alone: 0600 in a 0700 folder, and never written or read through a symlink
// another user could have planted (the target keeps its bytes and size).
TEST_F(FlashTest, FilesArePrivateAndNeverReachedThroughASymlink) {
    const std::uint32_t word = 0x01020304u;
    {
        Camera camera("colour-f7", 35, 0, options_);
        const std::uint32_t window = sim::kRegisterSpaceBase + 4 * camera.read(0x1244);
        ASSERT_EQ(camera->writeBlock(sim::kCsrHigh, window, &word, 1), 0u);
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "flash-35.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::filesystem::path target = dir_.string() + "-target";
    std::filesystem::create_directories(target);
    std::ofstream(target / "victim") << "precious";
    // A planted file link, then a planted folder link.
    std::filesystem::create_symlink(target / "victim", dir_ / "flash-36.bin");
    std::filesystem::create_symlink(target, dir_ / "linked");
    sim::ProfileOptions throughFolder = options_;
    throughFolder.flashDirectory = (dir_ / "linked").string();
    for (const sim::ProfileOptions& options : {options_, throughFolder}) {
        SCOPED_TRACE(options.flashDirectory);
        Camera camera("colour-f7", 36, 0, options);
        const std::uint32_t window = sim::kRegisterSpaceBase + 4 * camera.read(0x1244);
        EXPECT_EQ(camera.readAbs(window), 0xFFFFFFFFu);  // not the target's bytes
        EXPECT_NE(camera->writeBlock(sim::kCsrHigh, window, &word, 1), 0u);
    }
    std::ifstream in(target / "victim", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "precious");
    EXPECT_FALSE(std::filesystem::exists(target / "flash-36.bin"));
    std::filesystem::remove_all(target);
}

TEST_F(FlashTest, AWriteThatCannotReachTheFileFails) {
    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas below capture nothing.
        void (*make)(const std::filesystem::path& dir);
    };
    const Case cases[] = {
        {"the file is a directory",
         [](const std::filesystem::path& dir) { std::filesystem::create_directories(dir / "flash-34.bin"); }},
        {"the folder is a file",
         [](const std::filesystem::path& dir) {
             // The parent has to exist for the stream to create a file at the folder's own path,
             // which then blocks any file beneath it.
             std::filesystem::create_directories(dir.parent_path());
             std::ofstream(dir) << "x";
         }},
    };
    for (const Case& c : cases) {
        // Both cases build something different at or under the same path; remove_all clears a file
        // as well as a folder.
        std::filesystem::remove_all(dir_);
        c.make(dir_);
        Camera camera("colour-f7", 34, 0, options_);
        const std::uint32_t window = sim::kRegisterSpaceBase + 4 * camera.read(0x1244);
        const std::uint32_t word = 0x01020304u;
        // Any status other than 0 will do; which error is reported is left open. The camera itself
        // has to start and answer register reads in both cases.
        EXPECT_NE(camera->writeBlock(sim::kCsrHigh, window, &word, 1), 0u) << c.what;
    }
}

TEST(MakerRegisters, StereoCamerasStartWithTheLimitsOfTheirImageWidth) {
    for (const char* profile : {"stereo3", "stereo2", "guid-device"}) {
        Camera camera(profile);
        EXPECT_EQ(camera.read(0x1014), 600u) << profile;     // Auto Gain High
        EXPECT_EQ(camera.read(0x1024), 818u) << profile;     // Auto Shutter High
        EXPECT_EQ(camera.read(0x50C) >> 31, 0u) << profile;  // no hardware white balance
    }
}

TEST(MakerRegisters, BoardWordsAndMeasurementsReadAsTheProfileSays) {
    Camera colour("colour-f7");
    // The shift compares the upper 12 bits only, so the rest of the word may change without
    // failing here.
    EXPECT_EQ(colour.read(0x1F24) >> 20, 0x01Fu);
    EXPECT_EQ(colour.read(0x1F28) >> 20, 5u);
    EXPECT_EQ(colour.read(0x1F28) & 1u, 0u);
    EXPECT_EQ(colour.read(0x1AC8), 0x80110081u);
    // The register holds the bit pattern of a float, so it is reinterpreted; a numeric conversion
    // would give a different value.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(colour.read(0x1AF0)), 48000000.0F);
    const std::uint32_t voltages = colour.read(0x1A50);
    // Bits 12 to 23 hold the number of voltages; it is fatal here because a value from their block
    // is read next.
    ASSERT_EQ((voltages >> 12) & 0xFFF, 3u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(colour.readAbs(0xF0F01C20 + 4)), 5.0F);
    Camera mono("mono-fixed");
    EXPECT_EQ((mono.read(0x1A50) >> 12) & 0xFFF, 0u);
    EXPECT_EQ(mono.read(0x1240) >> 31, 0u);  // no flash
    EXPECT_EQ(mono.read(0x1F24) & 0xF, 0xBu);
    Camera karvodan("adapter", 1, 0);
    EXPECT_EQ(karvodan.read(0x1F24) >> 16, 0x00A1u);  // sensor filter boards
    EXPECT_EQ(karvodan.read(0x1F28) >> 20, 0x001u);
    Camera orbinax("adapter", 1, 1);
    EXPECT_EQ(orbinax.read(0x1FC0), 0x01010002u);
    EXPECT_EQ(orbinax.read(0x1F60), 0x01000000u);
}

}  // namespace
