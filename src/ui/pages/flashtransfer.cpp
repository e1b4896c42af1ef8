#include "ui/pages/flashtransfer.h"

#include <cstdio>

#include "ui/settings/coreoperations.h"
#include "ui/toolkit/messagetarget.h"

using settings::coreCall;
using settings::CoreOps;

FlashTransfer::FlashTransfer(Kind kind, ZYNCameraContext* camera, std::uint32_t address,
                             std::uint32_t blockBytes, std::uint32_t blocks, std::vector<std::uint32_t> data,
                             std::string path)
    : kind_(kind),
      camera_(camera),
      address_(address),
      blockBytes_(blockBytes),
      blocks_(blocks),
      data_(std::move(data)),
      path_(std::move(path)) {}

// The thread uses this object's members, so it has to end before they are destroyed. Cancelling
// takes effect between blocks, so this can wait for the register call in progress.
FlashTransfer::~FlashTransfer() {
    cancel();
    wait();
}

// The thread holds its own share of the target, which keeps it alive until the last post.
// Assigning over a thread that is still joinable terminates the program, so call wait before any
// second start.
void FlashTransfer::start(std::shared_ptr<toolkit::MessageTarget> target) {
    thread_ = std::thread([this, target] { run(target); });
}

void FlashTransfer::wait() {
    if (thread_.joinable()) thread_.join();
}

std::vector<std::uint8_t> FlashTransfer::toBytes(const std::vector<std::uint32_t>& quadlets,
                                                 std::size_t bytes) {
    // Needs quadlets to cover the byte count. 0x11223344 comes out as 44 33 22 11, whatever the
    // host's byte order.
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(quadlets[i / 4] >> (8 * (i % 4)));
    return out;
}

void FlashTransfer::fromBytes(const std::vector<std::uint8_t>& bytes, std::vector<std::uint32_t>& quadlets) {
    // Stops at the shorter of the two. With 6 bytes, quadlet 0 is replaced whole and quadlet 1
    // keeps its upper two bytes.
    for (std::size_t i = 0; i < bytes.size() && i / 4 < quadlets.size(); ++i) {
        const unsigned shift = 8 * (i % 4);
        quadlets[i / 4] = (quadlets[i / 4] & ~(0xFFu << shift)) | static_cast<std::uint32_t>(bytes[i])
                                                                      << shift;
    }
}

void FlashTransfer::run(std::shared_ptr<toolkit::MessageTarget> target) {
    const std::uint32_t quadlets = blockBytes_ / 4;
    Outcome outcome = Outcome::Success;
    std::vector<std::uint32_t> ones(quadlets, 0xFFFFFFFFu);
    for (std::uint32_t i = 0; i < blocks_; ++i) {
        if (cancel_) {
            outcome = Outcome::Cancelled;
            break;
        }
        const std::uint32_t address = address_ + i * blockBytes_;  // 32-bit wrap, as the bus address does
        std::uint32_t* block = data_.data() + static_cast<std::size_t>(i) * quadlets;
        VistrelResult result = VistrelOk;
        switch (kind_) {
            case Kind::Erase:
                result = coreCall(&CoreOps::WriteRegisterBlock, camera_, address, std::uint16_t{0xFFFF},
                                  static_cast<const std::uint32_t*>(ones.data()), quadlets);
                break;
            case Kind::Dump:
                result = coreCall(&CoreOps::ReadRegisterBlock, camera_, address, std::uint16_t{0xFFFF}, block,
                                  quadlets);
                break;
            case Kind::Fill:
                result = coreCall(&CoreOps::WriteRegisterBlock, camera_, address, std::uint16_t{0xFFFF},
                                  static_cast<const std::uint32_t*>(block), quadlets);
                break;
        }
        if (result != VistrelOk) {
            outcome = Outcome::BlockFailed;
            break;
        }
        if (target) target->post(kProgressMessage, static_cast<std::intptr_t>(i) + 1, blocks_);
    }
    if (outcome == Outcome::Success && kind_ == Kind::Dump) {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        const std::size_t bytes = static_cast<std::size_t>(blocks_) * blockBytes_;
        const std::vector<std::uint8_t> content = toBytes(data_, bytes);
        if (!file) {
            outcome = Outcome::FileFailed;
        } else {
            const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
            if (std::fclose(file) != 0 || !written) outcome = Outcome::FileFailed;
        }
    }
    if (target) target->post(kDoneMessage, static_cast<std::intptr_t>(outcome));
}
