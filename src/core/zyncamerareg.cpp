#include "core/zyncamerareg.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <zyn/vistrel.h>

#include "driver/interface.h"

namespace {
// A null text is stored as an empty one. With room for 512 characters, a text of 511 fits with its
// end mark and one of 512 is refused; after a refusal the earlier text is still in place.
bool copyText(char (&to)[ZYNCameraReg::kTextSize], const char* from) {
    if (from == nullptr) from = "";
    const std::size_t n = std::strlen(from);
    if (n >= ZYNCameraReg::kTextSize) return false;
    std::memcpy(to, from, n + 1);
    return true;
}
}  // namespace

ZYNCameraReg::ZYNCameraReg() = default;
ZYNCameraReg::~ZYNCameraReg() = default;

bool ZYNCameraReg::setDevicePath(const char* path) {
    return copyText(devicePath_, path);
}
bool ZYNCameraReg::setCameraName(const char* name) {
    return copyText(cameraName_, name);
}
bool ZYNCameraReg::setVendorName(const char* name) {
    return copyText(vendorName_, name);
}

bool ZYNCameraReg::transfer(Transfer kind, std::uint32_t low, std::uint16_t high, std::uint32_t* data,
                            std::uint32_t quadlets, bool broadcast, os::Status& status) {
    {
        // exchange() gives back the former value, so false means that this thread has just taken
        // the flag. The acquire pairs with the release store in Release, which makes the last
        // holder's writes visible here.
        if (accessBusy_.exchange(true, std::memory_order_acquire)) {
            const auto until = std::chrono::steady_clock::now() + kAccessWait;
            // A transfer takes microseconds: yield at first, then look again every 50 us.
            for (int looks = 0; accessBusy_.exchange(true, std::memory_order_acquire); ++looks) {
                // This return comes before Release exists, so the flag of the thread that holds it
                // is not cleared by mistake.
                if (std::chrono::steady_clock::now() > until) return false;
                if (looks < 100) std::this_thread::yield();
                else std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        // Its destructor drops the flag at the end of the inner block, and also if a driver call
        // throws. It must be built only after the flag has been taken.
        struct Release {
            std::atomic<bool>& busy;
            ~Release() { busy.store(false, std::memory_order_release); }
        } release{accessBusy_};
        switch (kind) {
            case Transfer::Read:
                status = DriverReadQuadlet(devicePath_, nodeId_, low, high, data, false);
                break;
            case Transfer::Write:
                // A write takes the quadlet by value, so data must point to one even though the
                // driver gets no pointer.
                status = DriverWriteQuadlet(devicePath_, nodeId_, low, high, *data, broadcast);
                break;
            case Transfer::ReadBlock:
                status = DriverReadBlock(devicePath_, nodeId_, low, high, data, quadlets);
                break;
            case Transfer::WriteBlock:
                status = DriverWriteBlock(devicePath_, nodeId_, low, high, data, quadlets);
                break;
        }
    }
    // After the lock: a slow listener never holds up the camera's next request.
    if (!messenger_->wouldSend(serialNumber_)) return true;
    // The event carries the low six bits of the node id, so 0xFFC1 is reported as node 1; the
    // driver calls above get the full id.
    const std::uint16_t node = nodeId_ & 0x3F;
    switch (kind) {
        case Transfer::Read:
            messenger_->sendRead(cameraName_, serialNumber_, busIndex_, node, low, *data, status);
            break;
        case Transfer::Write:
            messenger_->sendWrite(cameraName_, serialNumber_, busIndex_, node, low, *data, status);
            break;
        case Transfer::ReadBlock:
            messenger_->sendReadBlock(cameraName_, serialNumber_, busIndex_, node, low, quadlets, status);
            break;
        case Transfer::WriteBlock:
            messenger_->sendWriteBlock(cameraName_, serialNumber_, busIndex_, node, low, quadlets, status);
            break;
    }
    return true;
}

bool ZYNCameraReg::ReadQuadlet(std::uint32_t offset, std::uint32_t* value) {
    if (value == nullptr) return false;
    // The driver's status is reduced to a bool here; callers that need the reason use the absolute
    // form. With a base of 0xF0F00000, offset 0x600 reads address 0xF0F00600.
    return ReadQuadletAbsolute(commandBase_ + offset, value) == os::status::Success;  // wraps in 32 bits
}

bool ZYNCameraReg::WriteQuadlet(std::uint32_t offset, std::uint32_t value, bool broadcast) {
    return WriteQuadletAbsolute(commandBase_ + offset, value, broadcast) == os::status::Success;
}

os::Status ZYNCameraReg::ReadQuadletAbsolute(std::uint32_t addressLow, std::uint32_t* value) {
    if (value == nullptr) return os::status::InvalidParameter;
    // The driver leaves the value alone on failure; the event then carries 0, not stale memory.
    std::uint32_t read = 0;
    os::Status status = os::status::Success;
    if (!transfer(Transfer::Read, addressLow, kCsrHigh, &read, 1, false, status))
        return os::status::WaitTimeout;
    // On failure the caller's variable keeps what it held before.
    if (status == os::status::Success) *value = read;
    return status;
}

os::Status ZYNCameraReg::WriteQuadletAbsolute(std::uint32_t addressLow, std::uint32_t value, bool broadcast) {
    os::Status status = os::status::Success;
    if (!transfer(Transfer::Write, addressLow, kCsrHigh, &value, 1, broadcast, status))
        return os::status::WaitTimeout;
    return status;
}

// Judges the driver's status alone. A wait for the access flag that ran out does not pass through
// here; the block calls report it as VistrelBusTransferFailed, not as VistrelTransferTimeout.
std::uint32_t ZYNCameraReg::blockResult(os::Status status) {
    if (status == os::status::Success) return VistrelOk;
    if (status == os::status::SemTimeout) return VistrelTransferTimeout;
    return VistrelBusTransferFailed;
}

std::uint32_t ZYNCameraReg::ReadBlock(std::uint32_t addressLow, std::uint16_t addressHigh,
                                      std::uint32_t* buffer, std::uint32_t quadlets) {
    if (buffer == nullptr) return VistrelInvalidArgument;
    os::Status status = os::status::Success;
    if (!transfer(Transfer::ReadBlock, addressLow, addressHigh, buffer, quadlets, false, status))
        return VistrelBusTransferFailed;
    return blockResult(status);
}

std::uint32_t ZYNCameraReg::WriteBlock(std::uint32_t addressLow, std::uint16_t addressHigh,
                                       const std::uint32_t* buffer, std::uint32_t quadlets) {
    if (buffer == nullptr) return VistrelInvalidArgument;
    os::Status status = os::status::Success;
    // The driver only reads a write's data; transfer() takes one pointer type for all four kinds.
    if (!transfer(Transfer::WriteBlock, addressLow, addressHigh, const_cast<std::uint32_t*>(buffer), quadlets,
                  false, status))
        return VistrelBusTransferFailed;
    return blockResult(status);
}
