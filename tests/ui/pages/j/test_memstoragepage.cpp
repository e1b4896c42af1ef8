// The Memory Storage page against simulated cameras: frame buffer hold and retransmission, flash size
// and status, erase, file to flash and back with the byte order kept, refusals, and size validation.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "resources/dialogs/dialogs.h"
#include "tests/ui/pages/j/pagefixture.h"
#include "ui/pages/flashtransfer.h"
#include "ui/pages/memstoragedlgpage.h"
#include "ui/toolkit/slider.h"

using namespace dialogs::memstorage;

namespace {

// Gives each caller a directory of its own below ZYN_TEST_TMP, or below /tmp when that is unset or
// empty. The root is created first because mkdtemp makes only the last component; if mkdtemp
// fails, the root itself is returned.
std::string tempDir() {
    const char* base = std::getenv("ZYN_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    std::system(("mkdir -p '" + root + "'").c_str());
    std::string pattern = root + "/memstorage-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made ? made : root;
}

// Each camera keeps its flash in a file of its own directory.
struct Page : pagetest::PageOnCamera<CMemStorageDlgPage> {
    // Points the simulator's flash directory at a fresh path. The 1 makes setenv replace the value
    // left by an earlier Page, which would otherwise keep sharing its directory.
    static std::string flashDir() {
        const std::string dir = tempDir();
        setenv("ZYN_SIM_FLASH_DIR", dir.c_str(), 1);
        return dir;
    }
    // The comma operator runs flashDir() first, drops its result and passes profile on. The base
    // class builds the camera before this constructor's body would run, so setting the variable in
    // the body would be too late.
    explicit Page(const std::string& profile) : PageOnCamera((flashDir(), profile)) {}
    // Polls up to 5000 times with a sleep of at least 1 ms, so a transfer that hangs fails after
    // some seconds instead of blocking the run. drain() lets the page handle what is queued for
    // this thread between the sleeps. The ASSERT leaves only this function; the calling test goes
    // on.
    void waitForTransfer() {
        for (int i = 0; i < 5000 && page.transferRunning(); ++i) {
            driver.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(page.transferRunning());
    }
    // Reads the flash straight from the camera, bypassing the page. Register 0x1244 holds the
    // start in quadlets, hence the factor 4 to get bytes from 0xF0000000. The 65536 bytes come in
    // 64 blocks of 256 quadlets: block 2 starts 2048 bytes in and lands at q[512].
    std::vector<std::uint32_t> flash() {
        std::uint32_t offset = 0;
        EXPECT_EQ(vistrelReadRegister(ctx.get(), 0x1244, &offset), 0u);
        std::vector<std::uint32_t> q(65536 / 4);
        for (std::uint32_t block = 0; block < 64; ++block) {
            EXPECT_EQ(vistrelReadRegisterBlock(ctx.get(), 0xF0000000u + 4 * offset + block * 1024, 0xFFFF,
                                               q.data() + block * 256, 256),
                      0u);
        }
        return q;
    }
    // Counts writes since the log was last cleared. The log has one entry per quadlet, so a block
    // write of 1024 bytes counts as 256.
    std::size_t writeCount() {
        std::size_t n = 0;
        for (const sim::Access& a : camera().accessLog()) n += a.write ? 1 : 0;
        return n;
    }
};

// The braces select vector's iterator-range constructor, and the default-made iterator marks the
// end of the stream. A file that cannot be opened gives an empty vector.
std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MemoryStoragePage, FrameBufferHoldAndTransmission) {
    Page f("colour-f7");
    // Bit 25 is the hold flag, the field from bit 8 holds the 10 buffers in total and the low bits
    // the 3 in use. It is set before open(), so the labels and the check box show it at once.
    f.camera().setRegister(0x12E8, 0x80000000u | 1u << 25 | 10u << 8 | 3u);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.text(TotalBuffers), "Total Buffers: 10");
    EXPECT_EQ(f.text(BuffersUsed), "Buffers Used: 3");
    EXPECT_TRUE(f.control(ImageHold).isChecked());
    // The slider counts from 0 and the images from 1: three held images give positions 0 to 2, and
    // position 2 is shown as image 3.
    EXPECT_EQ(f.page.slider(ImageSlider)->maximum(), 2);
    ASSERT_TRUE(f.driver.moveSlider(f.page, ImageSlider, 2));
    EXPECT_EQ(f.text(ImageNumber), "3");
    // Taken as a starting value, so the check below counts only the two requests made here.
    const auto before = f.camera().streamState().retransmitRequests;
    ASSERT_TRUE(f.driver.click(f.page, Transmit));
    EXPECT_EQ(f.camera().streamState().lastRetransmitImage, 3u);
    ASSERT_TRUE(f.driver.click(f.page, Retransmit));
    // Retransmit asks for image 0 whatever the slider says, whereas Transmit sent the chosen
    // number 3.
    EXPECT_EQ(f.camera().streamState().lastRetransmitImage, 0u);
    EXPECT_EQ(f.camera().streamState().retransmitRequests, before + 2);
    ASSERT_TRUE(f.driver.click(f.page, ImageHold));
    // Hold was on, so the click clears bit 25, and with it the means to transmit a held image.
    EXPECT_EQ(f.camera().registerValue(0x12E8) & (1u << 25), 0u);
    EXPECT_FALSE(f.control(Transmit).isEnabled());
}

TEST(MemoryStoragePage, TessalineHasNoFlashAndIsNotAsked) {
    Page f("mono-fixed");
    // Cleared before open(), because opening the page is when the flash registers would be read.
    f.camera().clearAccessLog();
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.text(Status), "Status: Not available");
    for (int id : {Erase, FlashToFile, FileToFlash, RefreshPreview}) EXPECT_FALSE(f.control(id).isEnabled());
    for (const sim::Access& a : f.camera().accessLog()) {
        // The mask drops the part of the address above 32 bits. 0xF0F01240 and 0xF0F01244 are the
        // command base 0xF0F00000 plus the flash size and flash offset registers.
        EXPECT_NE(a.address & 0xFFFFFFFFu, 0xF0F01240u);
        EXPECT_NE(a.address & 0xFFFFFFFFu, 0xF0F01244u);
    }
}

TEST(MemoryStoragePage, EraseWritesEveryBlockWithOnes) {
    Page f("colour-f7");  // 0x1240 = 8000A006: 64 blocks of 1024 bytes
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.text(FlashSize), "Data flash size: 64 KB");
    EXPECT_EQ(f.text(Status), "Status: Ready");
    const std::string preview = f.text(Preview);
    EXPECT_EQ(std::count(preview.begin(), preview.end(), '\n'), 64);

    // Answering No must end the matter: no transfer starts and nothing is written.
    f.driver.answer(toolkit::Answer::No, "This process is irreversible! Do you wish to proceed?");
    f.camera().clearAccessLog();
    ASSERT_TRUE(f.driver.click(f.page, Erase));
    EXPECT_FALSE(f.page.transferRunning());
    EXPECT_EQ(f.writeCount(), 0u);

    // Answers are queued in the order the boxes appear: the question before the transfer, then the
    // report at its end.
    f.driver.answer(toolkit::Answer::Yes, "irreversible");
    f.driver.answer(toolkit::Answer::Ok, "Successfully erased flash!");
    ASSERT_TRUE(f.driver.click(f.page, Erase));
    f.waitForTransfer();
    // 64 blocks of 256 quadlets make 16384 logged writes, so no block was skipped or sent twice.
    EXPECT_EQ(f.writeCount(), 64u * 256u);
    EXPECT_EQ(f.text(Status), "Status: Cleared");
    EXPECT_EQ(f.text(Percent), "100%");
    for (std::uint32_t q : f.flash()) ASSERT_EQ(q, 0xFFFFFFFFu);
    // The 35 characters are four quadlets of eight digits with three spaces between them.
    EXPECT_EQ(f.text(Preview).substr(0, 35), "FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF");
}

TEST(MemoryStoragePage, FileToFlashAndBackKeepsTheBytesAndFillsTheRestWithOnes) {
    Page f("colour-f7");
    ASSERT_TRUE(f.open());
    const std::string dir = tempDir();
    std::vector<char> data(100);
    // Multiplying by 7 makes the 100 bytes differ from one another even after they wrap at 256 (i
    // = 37 gives 260, stored as 4), so a byte in the wrong place shows up.
    for (int i = 0; i < 100; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + 1);
    std::ofstream(dir + "/in.bin", std::ios::binary).write(data.data(), 100);

    f.driver.answerFile(dir + "/in.bin");
    f.driver.answer(toolkit::Answer::Yes, "irreversible");
    f.driver.answer(toolkit::Answer::Ok, "Successfully wrote to flash!");
    ASSERT_TRUE(f.driver.click(f.page, FileToFlash));
    f.waitForTransfer();
    EXPECT_EQ(f.text(Status), "Status: Success");
    const auto flash = f.flash();
    EXPECT_EQ(flash[0], 0x160F0801u);  // bytes 1, 8, 15, 22: least significant first
    // 100 bytes fill quadlets 0 to 24, so quadlet 25 is the first one made of padding alone.
    EXPECT_EQ(flash[25], 0xFFFFFFFFu);

    f.driver.answerFile(dir + "/out.bin");
    f.driver.answer(toolkit::Answer::Ok, "File saved successfully at " + dir + "/out.bin");
    ASSERT_TRUE(f.driver.click(f.page, FlashToFile));
    f.waitForTransfer();
    const std::vector<char> out = readAll(dir + "/out.bin");
    // The dump covers the whole flash, not the 100 bytes put in, as the length of the file is not
    // kept.
    ASSERT_EQ(out.size(), 65536u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    // The cast matters where char is signed: 0xFF would become -1 and not compare equal to 0xFFu.
    for (std::size_t i = 100; i < out.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(out[i]), 0xFFu) << i;
}

TEST(MemoryStoragePage, FileOneByteTooLongIsRefusedBeforeAnyWrite) {
    Page f("colour-f7");
    ASSERT_TRUE(f.open());
    const std::string path = tempDir() + "/big.bin";
    // 64 blocks of 1024 bytes hold 65536 bytes, so this is the smallest file that must be refused.
    std::ofstream(path, std::ios::binary) << std::string(65537, 'x');
    f.camera().clearAccessLog();
    f.driver.answerFile(path);
    // The confirmation comes before the size refusal, so both answers have to be waiting.
    f.driver.answer(toolkit::Answer::Yes, "irreversible");
    f.driver.answer(toolkit::Answer::Ok, "File is too big to fit in flash!.");
    ASSERT_TRUE(f.driver.click(f.page, FileToFlash));
    EXPECT_FALSE(f.page.transferRunning());
    EXPECT_EQ(f.writeCount(), 0u);
    EXPECT_EQ(f.text(Status), "Status: Error");
}

TEST(MemoryStoragePage, FailedBlockReadEndsTheDumpWithAnError) {
    Page f("colour-f7");
    ASSERT_TRUE(f.open());
    sim::RequestFaults faults;
    faults.blockTimeouts = true;
    // Set only after open(), so the page has already found a usable flash and the failure falls
    // into the transfer.
    f.camera().setFaults(faults);
    f.driver.answerFile(tempDir() + "/never.bin");
    f.driver.answer(toolkit::Answer::Ok, "There was an error writing the data register block.");
    ASSERT_TRUE(f.driver.click(f.page, FlashToFile));
    f.waitForTransfer();
    EXPECT_EQ(f.text(Status), "Status: Error");
    // The buttons come back after a failed transfer, so another one can be started.
    EXPECT_TRUE(f.control(Erase).isEnabled());
}

TEST(MemoryStoragePage, FlashSizesAreValidated) {
    // blockBytes and blocks are compared only for usable registers; the zeros in the other rows
    // are not checked.
    struct Case {
        std::uint32_t reg;
        bool usable;
        std::uint32_t blockBytes, blocks;
    } const cases[] = {
        {0x8000A006u, true, 1024, 64}, {0x0000A006u, false, 0, 0},
        {0x80001006u, false, 0, 0},  // b = 1
        {0x80015000u, false, 0, 0},    {0x80014006u, true, 1u << 20, 64},
        {0x80014007u, false, 0, 0},  // 2^27
        {0x80002FFFu, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t blockBytes = 0, blocks = 0;
        // The accepted rows give block size and block count as powers of two: 0x8000A006 has 0xA =
        // 10 and 6, so 2^10 = 1024 bytes and 2^6 = 64 blocks. 0x80014006 gives 2^20 times 2^6 =
        // 2^26 bytes and passes, while one more in the low field makes 2^27 and is refused. With
        // the top bit clear, even the good sizes are refused.
        EXPECT_EQ(CMemStorageDlgPage::flashGeometry(c.reg, blockBytes, blocks), c.usable)
            << std::hex << c.reg;
        if (c.usable) {
            EXPECT_EQ(blockBytes, c.blockBytes);
            EXPECT_EQ(blocks, c.blocks);
        }
    }
    Page f("colour-f7");
    // A present flash with unacceptable sizes shows an error, unlike an absent one, which shows
    // "Not available".
    f.camera().setRegister(0x1240, 0x80FFFFFFu);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.text(Status), "Status: Error");
    EXPECT_FALSE(f.control(Erase).isEnabled());
}

TEST(MemoryStoragePage, CancelledTransferWritesNothing) {
    Page f("colour-f7");
    FlashTransfer transfer(FlashTransfer::Kind::Erase, f.ctx.get(), 0xF0F20000u, 1024, 64,
                           std::vector<std::uint32_t>(65536 / 4), {});
    f.camera().clearAccessLog();
    // Cancelling before the start makes the outcome certain; cancelling a running transfer would
    // race with its first block. wait() must still return.
    transfer.cancel();
    transfer.start(nullptr);
    transfer.wait();
    EXPECT_EQ(f.writeCount(), 0u);
}

}  // namespace

namespace {

TEST(MemoryStoragePage, UnreadableFrameBufferOnTicksIsShownOnceUntilItReadsAgain) {
    Page f("colour-f7");
    ASSERT_TRUE(f.open());
    sim::RequestFaults faults;
    // Refuses requests of each kind, so the periodic reading of the frame buffer register fails
    // too.
    faults.refuseAll = os::Status{31};
    f.camera().setFaults(faults);
    f.driver.answer(toolkit::Answer::Ok, "There was an error reading the frame buffer register.");
    // Four failing ticks meet a single queued answer: the first shows the box, the later ones stay
    // silent.
    for (int i = 0; i < 4; ++i) f.driver.advance(500);
    EXPECT_EQ(f.driver.questions().size(), 1u);
    EXPECT_EQ(f.text(TotalBuffers), "Total Buffers: N/A");
    // Default-made faults put the camera back to normal, and the next tick has to restore the
    // label without help.
    f.camera().setFaults({});
    f.driver.advance(500);
    EXPECT_EQ(f.text(TotalBuffers), "Total Buffers: 10");
    // The failures must not have stopped the timer, or the label would never recover.
    EXPECT_TRUE(f.page.hasTimer(static_cast<int>(CMemStorageDlgPage::kTimerId)));
}

}  // namespace
