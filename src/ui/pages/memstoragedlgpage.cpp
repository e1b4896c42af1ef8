/*
 * Drives two separate camera features through registers: the frame buffer, handled at once on the
 * page's thread, and the data flash, whose long transfers run in a FlashTransfer object. The frame
 * buffer controls follow its register, which the timer reads again at each tick. A flash transfer
 * starts by reading the size and address registers, then reports through messages that onMessage
 * turns into progress or a final result. transfer_ marks a transfer as under way and is cleared by
 * finishTransfer or when the page is destroyed. flashAddress_ is shared by the preview and the
 * transfers and must be set before showPreview runs.
 */
#include "ui/pages/memstoragedlgpage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "resources/dialogs/dialogs.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/progressbar.h"
#include "ui/toolkit/services.h"
#include "ui/toolkit/slider.h"

using namespace dialogs::memstorage;
using settings::coreCall;
using settings::CoreOps;
using toolkit::Command;
using toolkit::Notify;

namespace {

// Both the frame buffer register and the flash data register are tested with this bit; when it is
// clear, their other fields are not used.
constexpr std::uint32_t kPresent = 1u << 31;
constexpr std::uint32_t kHold = 1u << 25;
constexpr const char* kFrameReadError = "There was an error reading the frame buffer register.";
constexpr const char* kFrameWriteError = "There was an error writing the frame buffer register.";
constexpr const char* kFlashReadError = "There was an error reading the flash data register.";
constexpr const char* kOffsetReadError = "There was an error reading the flash data offset register.";
constexpr const char* kBlockError = "There was an error writing the data register block.";
// The flash controls that are switched together. CancelTransfer is left out because it is wanted
// exactly while these are off.
constexpr int kFlashControls[] = {Erase, FlashToFile, FileToFlash, RefreshPreview};

// The result is cut at 1023 characters. The preview is built one line of 37 characters at a time,
// so it is not affected.
std::string format(const char* pattern, auto... args) {
    char text[1024];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

}  // namespace

CMemStorageDlgPage::CMemStorageDlgPage() : GuiLibPropPage(dialogs::kMemStoragePage), notice_(*this) {
    setHelpPageName(kHelpTopic);
    setRefreshTimer(kTimerId, kTimerPeriodMs);
    route(ImageHold, Notify::Clicked, [this](const Command&) { toggleImageHold(); });
    route(Retransmit, Notify::Clicked, [this](const Command&) { transmit(false); });
    route(Transmit, Notify::Clicked, [this](const Command&) { transmit(true); });
    route(RefreshPreview, Notify::Clicked, [this](const Command&) { refreshPreview(true); });
    // Erasing and filling replace the flash contents, so both ask for a Yes first. Dumping only
    // asks for a file name.
    route(Erase, Notify::Clicked, [this](const Command&) {
        if (notice_.show(kIrreversible, toolkit::Icon::None, toolkit::Buttons::YesNo) ==
            toolkit::Answer::Yes) {
            startTransfer(FlashTransfer::Kind::Erase, {});
        }
    });
    route(FlashToFile, Notify::Clicked, [this](const Command&) {
        const auto path = toolkit::Services::fileDialog().saveFile(
            widget(), toolkit::FileRequest("Flash -> File", "", "", "", true));
        if (path) startTransfer(FlashTransfer::Kind::Dump, *path);
    });
    // The file is chosen before the question is put, so cancelling the dialog ends the matter
    // without a warning box.
    route(FileToFlash, Notify::Clicked, [this](const Command&) {
        const auto path = toolkit::Services::fileDialog().openFile(
            widget(), toolkit::FileRequest("File -> Flash", "", "", "", false));
        if (!path) return;
        if (notice_.show(kIrreversible, toolkit::Icon::None, toolkit::Buttons::YesNo) ==
            toolkit::Answer::Yes) {
            startTransfer(FlashTransfer::Kind::Fill, *path);
        }
    });
    route(CancelTransfer, Notify::Clicked, [this](const Command&) { cancelTransfer(); });
}

CMemStorageDlgPage::~CMemStorageDlgPage() = default;

// Reduces the result code to success or failure. Callers show their own message, as it depends on
// the register.
bool CMemStorageDlgPage::read(std::uint32_t offset, std::uint32_t& value) {
    return coreCall(&CoreOps::ReadRegister, camera_, offset, &value) == VistrelOk;
}

bool CMemStorageDlgPage::write(std::uint32_t offset, std::uint32_t value) {
    return coreCall(&CoreOps::WriteRegister, camera_, offset, value, false) == VistrelOk;
}

void CMemStorageDlgPage::setText(int id, const std::string& text) {
    if (toolkit::Control* c = item(id)) c->setText(text);
}

void CMemStorageDlgPage::enable(int id, bool on) {
    if (toolkit::Control* c = item(id)) c->setEnabled(on);
}

// Unpacks two powers of two: bits 12 to 23 give the block size, bits 0 to 11 the number of blocks.
// 0x8000C007 has 12 and 7, so blocks of 4096 bytes and 128 of them, if the limits allow it. On
// false the outputs are left as they were.
bool CMemStorageDlgPage::flashGeometry(std::uint32_t reg, std::uint32_t& blockBytes, std::uint32_t& blocks) {
    if ((reg & kPresent) == 0) return false;
    const std::uint32_t b = (reg >> 12) & 0xFFF, c = reg & 0xFFF;
    // The limits are checked before shifting, because a 12-bit field can hold up to 4095 and
    // shifting a 32-bit value by 32 or more is undefined. The sum is checked too, as it is the
    // power of two of the whole size.
    if (b < kMinBlockLog2 || b > kMaxBlockLog2 || c > kMaxSizeLog2 || b + c > kMaxSizeLog2) return false;
    blockBytes = 1u << b;
    blocks = 1u << c;
    return true;
}

// The two halves are set up independently: a failure in the frame buffer does not keep the flash
// from being tried. The dialog opens in either case.
bool CMemStorageDlgPage::onInitDialog() {
    setUpFrameBuffer();
    setUpFlash();
    return true;
}

void CMemStorageDlgPage::onDestroy() {
    // The page's window goes: a transfer under way stops, and its thread is waited for.
    transfer_.reset();
    GuiLibPropPage::onDestroy();
}

// --- frame buffer ---

void CMemStorageDlgPage::frameBufferUnavailable() {
    for (int id : {Retransmit, Transmit, ImageHold, ImageSlider}) enable(id, false);
    setText(TotalBuffers, "Total Buffers: N/A");
    setText(BuffersUsed, "Buffers Used: N/A");
}

// Enables the controls first and then takes away those that the register does not permit, so the
// order of the steps matters. A read error shows a message, while an absent buffer is only shown
// as N/A.
void CMemStorageDlgPage::setUpFrameBuffer() {
    std::uint32_t reg = 0;
    if (!read(kFrameBuffer, reg)) {
        notice_.show(kFrameReadError);
        frameBufferUnavailable();
        return;
    }
    if ((reg & kPresent) == 0) {
        frameBufferUnavailable();
        return;
    }
    // The second lowest byte is the total and the lowest the number in use. 0x82002005 means
    // present, held, 32 buffers and 5 used, which gives the slider positions 0 to 4.
    const std::uint32_t total = (reg >> 8) & 0xFF, used = reg & 0xFF;
    setText(TotalBuffers, format("Total Buffers: %u", total));
    setText(BuffersUsed, format("Buffers Used: %u", used));
    if (toolkit::Slider* s = slider(ImageSlider)) {
        s->setRange(0, used > 0 ? static_cast<int>(used) - 1 : 0);
        s->setPosition(0);
    }
    setText(ImageNumber, "0");
    for (int id : {Retransmit, Transmit, ImageHold, ImageSlider}) enable(id, true);
    if (used == 0) {
        enable(Transmit, false);
        enable(ImageSlider, false);
    }
    if (toolkit::Control* box = item(ImageHold)) box->setChecked((reg & kHold) != 0);
    // Without hold, sending is off, but the ImageHold box stays enabled so that hold can be turned
    // on.
    if ((reg & kHold) == 0) {
        for (int id : {Transmit, Retransmit, ImageSlider}) enable(id, false);
    }
}

// Reads the register, changes the hold bit and writes the rest back as read. The box has already
// changed when this runs, so it gives the wanted state.
void CMemStorageDlgPage::toggleImageHold() {
    std::uint32_t reg = 0;
    if (!read(kFrameBuffer, reg)) {
        notice_.show(kFrameReadError);
        frameBufferUnavailable();
        return;
    }
    const bool on = item(ImageHold) && item(ImageHold)->isChecked();
    reg = on ? (reg | kHold) : (reg & ~kHold);
    if (!write(kFrameBuffer, reg)) {
        notice_.show(kFrameWriteError);
        frameBufferUnavailable();
        return;
    }
    enable(Retransmit, on);
    // With no images in use, Transmit and the slider are left as they are, since there is nothing
    // to select. Retransmit follows the hold box alone.
    if ((reg & 0xFF) != 0) {
        enable(Transmit, on);
        enable(ImageSlider, on);
    }
}

// Sends the image selected by the slider, or passes 0 for a plain retransmit. The other bits, hold
// among them, are written back as they were read.
void CMemStorageDlgPage::transmit(bool selected) {
    std::uint32_t reg = 0;
    if (!read(kFrameBuffer, reg)) {
        notice_.show(kFrameReadError);
        frameBufferUnavailable();
        return;
    }
    std::uint32_t image = 0;
    if (selected) {
        const toolkit::Slider* s = slider(ImageSlider);
        // The slider counts from 0 and the register from 1: position 4 sends image 5. This keeps 0
        // free for the retransmit.
        image = static_cast<std::uint32_t>((s ? s->position() : 0) + 1);
    }
    // The lowest byte is the used count when read and the image number when written, so the count
    // has to be cleared before the number goes in.
    if (!write(kFrameBuffer, (reg & ~0xFFu) | (image & 0xFF))) {
        notice_.show(kFrameWriteError);
        frameBufferUnavailable();
    }
}

void CMemStorageDlgPage::onScroll(int controlId, int position) {
    if (controlId == ImageSlider) setText(ImageNumber, format("%d", position + 1));
}

// Keeps the counts and the slider range in step with the camera while images come and go.
void CMemStorageDlgPage::onTimer(int timerId) {
    if (timerId != static_cast<int>(kTimerId)) return;
    std::uint32_t reg = 0;
    if (!read(kFrameBuffer, reg)) {
        // Shown once until the register reads again; the timer waits while the box is open.
        notice_.failed(kFrameReadError);
        frameBufferUnavailable();
        return;
    }
    // Tells the notice that this read works again, so that a later failure is shown anew.
    notice_.succeeded(kFrameReadError);
    // An absent buffer leaves the controls as setUpFrameBuffer put them.
    if ((reg & kPresent) == 0) return;
    const std::uint32_t total = (reg >> 8) & 0xFF, used = reg & 0xFF;
    setText(TotalBuffers, format("Total Buffers: %u", total));
    setText(BuffersUsed, format("Buffers Used: %u", used));
    toolkit::Slider* s = slider(ImageSlider);
    if (used > 0) {
        if (s) s->setRange(0, static_cast<int>(used) - 1);
        enable(ImageSlider, true);
        enable(Transmit, true);
        setText(ImageNumber, format("%d", (s ? s->position() : 0) + 1));
    } else {
        enable(ImageSlider, false);
        enable(Transmit, false);
        setText(ImageNumber, "0");
    }
}

// --- flash ---

void CMemStorageDlgPage::flashUnavailable(const char* status) {
    for (int id : kFlashControls) enable(id, false);
    setText(Status, status);
}

void CMemStorageDlgPage::flashAvailable(const char* status) {
    for (int id : kFlashControls) enable(id, true);
    setText(Status, status);
}

// Checks in order: the model, the present bit, the size and the address. The controls are enabled
// after the last of these has passed. If the camera info cannot be read, the register alone
// decides.
void CMemStorageDlgPage::setUpFlash() {
    CameraInfo info{};
    if (coreCall(&CoreOps::GetCameraInfo, camera_, &info) == VistrelOk) {
        // The length is bounded by the array, so a name that fills it without a terminating zero
        // is not read past its end.
        const std::string model(info.modelName, strnlen(info.modelName, sizeof info.modelName));
        // The longer name contains the shorter one, so the second search is needed to keep the
        // later model from being shut out as well.
        if (model.find("Tessaline") != std::string::npos && model.find("Tessaline2") == std::string::npos) {
            flashUnavailable("Status: Not available");
            return;
        }
    }
    if (toolkit::Control* preview = item(Preview)) preview->setFont(toolkit::Font("Courier New", 12));
    std::uint32_t reg = 0;
    if (!read(kFlashData, reg)) {
        notice_.show(kFlashReadError);
        flashUnavailable("Status: Error");
        return;
    }
    if ((reg & kPresent) == 0) {
        flashUnavailable("Status: Not available");
        return;
    }
    std::uint32_t blockBytes = 0, blocks = 0;
    if (!flashGeometry(reg, blockBytes, blocks)) {
        flashUnavailable("Status: Error");
        return;
    }
    // Multiplied in 64 bits before dividing, so the product cannot overflow: 4096 bytes times 128
    // blocks gives 512 KB.
    setText(FlashSize,
            format("Data flash size: %u KB",
                   static_cast<unsigned>((static_cast<std::uint64_t>(blockBytes) * blocks) / 1024)));
    std::uint32_t offset = 0;
    if (!read(kFlashOffset, offset)) {
        notice_.show(kOffsetReadError);
        flashUnavailable("Status: Error");
        return;
    }
    // The offset register counts 32-bit words, hence the factor of 4 to get bytes. An offset of
    // 0x3C0000 gives the address 0xF0F00000.
    flashAddress_ = 0xF0000000u + 4u * offset;
    flashAvailable("Status: Ready");
    showPreview();
}

// Reads 256 words from flashAddress_ in one block and shows them as 64 lines of 4. The status text
// is touched just on failure, so a caller's own status survives a good read.
bool CMemStorageDlgPage::showPreview() {
    std::vector<std::uint32_t> q(256);
    if (coreCall(&CoreOps::ReadRegisterBlock, camera_, flashAddress_, std::uint16_t{0xFFFF}, q.data(),
                 std::uint32_t{256}) != VistrelOk) {
        notice_.show(kBlockError);
        setText(Status, "Status: Error");
        return false;
    }
    std::string text;
    for (std::size_t line = 0; line < 64; ++line) {
        text +=
            format("%08X %08X %08X %08X\r\n", q[4 * line], q[4 * line + 1], q[4 * line + 2], q[4 * line + 3]);
    }
    setText(Preview, text);
    return true;
}

// With readOffset the address is fetched from the camera again; without it the preview uses the
// address already stored.
void CMemStorageDlgPage::refreshPreview(bool readOffset) {
    if (readOffset) {
        std::uint32_t offset = 0;
        if (!read(kFlashOffset, offset)) {
            notice_.show(kOffsetReadError);
            setText(Status, "Status: Error");
            return;
        }
        flashAddress_ = 0xF0000000u + 4u * offset;
    }
    showPreview();
}

// Reads size and address afresh for a transfer instead of relying on what setUpFlash saw. The
// address is handed over, and also stored for the preview, once everything has been read and the
// size accepted.
bool CMemStorageDlgPage::readFlashRegisters(std::uint32_t& blockBytes, std::uint32_t& blocks,
                                            std::uint32_t& address) {
    std::uint32_t reg = 0, offset = 0;
    if (!read(kFlashData, reg)) {
        notice_.show(kFlashReadError);
        setText(Status, "Status: Error");
        return false;
    }
    if (!read(kFlashOffset, offset)) {
        notice_.show(kOffsetReadError);
        setText(Status, "Status: Error");
        return false;
    }
    if (!flashGeometry(reg, blockBytes, blocks)) {
        notice_.show(kFlashReadError);
        setText(Status, "Status: Error");
        return false;
    }
    address = 0xF0000000u + 4u * offset;
    flashAddress_ = address;
    return true;
}

// Called for each progress message, but touches the controls only when the shown percentage
// changes.
void CMemStorageDlgPage::showProgress(std::uint32_t done, std::uint32_t total) {
    // Guards the division below.
    if (total == 0) return;
    // Rounded up plus one, so the bar shows something from the start: 0 of 128 blocks gives 1, 64
    // gives 51, and 128 gives 101, which is cut to 100. Working in double keeps done * 100 from
    // overflowing 32 bits.
    int position = static_cast<int>(std::ceil(static_cast<double>(done) * 100.0 / total)) + 1;
    if (position < 0) position = 0;
    if (position > 100) position = 100;
    if (position == progress_) return;
    progress_ = position;
    if (toolkit::ProgressBar* bar = progress(Progress)) bar->setPosition(position);
    setText(Percent, format("%d%%", position));
}

// Checks and prepares everything that can fail before the controls change, so an early return
// leaves the page ready for another try. One transfer runs at a time; a further call returns at
// once.
void CMemStorageDlgPage::startTransfer(FlashTransfer::Kind kind, const std::string& path) {
    if (transfer_) return;
    std::uint32_t blockBytes = 0, blocks = 0, address = 0;
    if (!readFlashRegisters(blockBytes, blocks, address)) return;
    const std::size_t size = static_cast<std::size_t>(blockBytes) * blocks;
    std::vector<std::uint32_t> data;
    try {
        // The buffer holds the whole flash as 32-bit words, each starting with all bits set. An
        // erase passes it on in that state.
        data.assign(size / 4, 0xFFFFFFFFu);
    } catch (const std::bad_alloc&) {
        notice_.show("There is not enough memory for the flash contents.");
        setText(Status, "Status: Error");
        return;
    }
    if (kind == FlashTransfer::Kind::Fill) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            notice_.show("Could not open file for writing!");
            setText(Status, "Status: Error");
            return;
        }
        // One byte more than the flash holds is requested, which tells a file that just fits from
        // one that is too big. For 524288 bytes of flash, a read of 524289 is refused.
        std::vector<std::uint8_t> bytes(size + 1);
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        if (got > size) {
            notice_.show("File is too big to fit in flash!.");
            setText(Status, "Status: Error");
            return;
        }
        bytes.resize(got);
        FlashTransfer::fromBytes(bytes, data);
    }
    const char* status = kind == FlashTransfer::Kind::Erase  ? "Status: Erasing..."
                         : kind == FlashTransfer::Kind::Dump ? "Status: Reading..."
                                                             : "Status: Writing...";
    flashUnavailable(status);
    enable(CancelTransfer, true);
    // showProgress cannot produce -1, so the first call below is sure to update the bar and the
    // text, whatever the last transfer left there.
    progress_ = -1;
    if (toolkit::ProgressBar* bar = progress(Progress)) bar->setRange(0, 100);
    showProgress(0, blocks);
    transfer_ =
        std::make_unique<FlashTransfer>(kind, camera_, address, blockBytes, blocks, std::move(data), path);
    // Started after transfer_ has been set, because finishTransfer ignores a done message while
    // transfer_ is empty.
    transfer_->start(messageTarget());
}

// Only asks the transfer to stop. The controls come back when its done message reaches
// finishTransfer.
void CMemStorageDlgPage::cancelTransfer() {
    if (transfer_) transfer_->cancel();
}

// A progress message carries the blocks done and the total; a done message carries the outcome in
// wParam.
std::intptr_t CMemStorageDlgPage::onMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    if (message == FlashTransfer::kProgressMessage) {
        showProgress(static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
    } else if (message == FlashTransfer::kDoneMessage) {
        finishTransfer(static_cast<FlashTransfer::Outcome>(wParam));
    }
    return 0;
}

// Waits for the transfer before destroying it and gives the controls back on each path. Without a
// transfer it does nothing, so a repeated message is harmless.
void CMemStorageDlgPage::finishTransfer(FlashTransfer::Outcome outcome) {
    if (!transfer_) return;
    transfer_->wait();
    const FlashTransfer::Kind kind = transfer_->kind();
    // Copied, because the reset on the next line destroys the object that holds the path, and the
    // success message below still needs it.
    const std::string path = transfer_->path();
    transfer_.reset();
    enable(CancelTransfer, false);
    switch (outcome) {
        // The failed and cancelled outcomes return without a new preview, so the text shows what
        // was read earlier until RefreshPreview is clicked.
        case FlashTransfer::Outcome::BlockFailed:
            notice_.show(kBlockError);
            flashAvailable("Status: Error");
            return;
        case FlashTransfer::Outcome::FileFailed:
            notice_.show("Could not open file for writing!");
            flashAvailable("Status: Error");
            return;
        case FlashTransfer::Outcome::Cancelled:
            flashAvailable("Status: Cancelled");
            return;
        case FlashTransfer::Outcome::Success:
            break;
    }
    // On success the preview is read again from the address stored at the start of the transfer,
    // before the message box opens, so the new contents are visible behind it.
    if (kind == FlashTransfer::Kind::Erase) {
        flashAvailable("Status: Cleared");
        showPreview();
        notice_.show("Successfully erased flash!", toolkit::Icon::None);
    } else if (kind == FlashTransfer::Kind::Dump) {
        flashAvailable("Status: Success");
        showPreview();
        notice_.show(format("File saved successfully at %s", path.c_str()), toolkit::Icon::None);
    } else {
        flashAvailable("Status: Success");
        showPreview();
        notice_.show("Successfully wrote to flash!", toolkit::Icon::None);
    }
}
