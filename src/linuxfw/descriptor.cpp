/*
 * Implements one FireWire character device descriptor on top of the Kernel wrapper. Opening it
 * also fetches the ROM, card and bus reset record, and that record's generation is stamped on each
 * request. A transaction sends its request, then keeps calling pump(), which reads through
 * readEvents(), until the response with its own closure arrives or time runs out. Bus resets met
 * on the way update the shared reset_, so later requests carry the new generation. The last two
 * functions translate response codes and speeds for callers.
 */
#include "linuxfw/descriptor.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstring>

namespace linuxfw {

namespace st = os::status;

namespace {
// The ABI version this driver speaks (the kernel answers in the older form when it is older).
constexpr std::uint32_t kClientVersion = 5;
// Long enough for the slowest split transaction the kernel still waits for itself.
constexpr int kResponseWaitMs = 2000;
constexpr std::size_t kRomQuadlets = 256;
// The largest event this driver reads: a response with 4096 data bytes, or an iso interrupt with
// the kernel's whole header buffer.
constexpr std::size_t kEventBytes = 4096 + 64;
}  // namespace

Descriptor::~Descriptor() { close(); }

// The member defaults leave fd_ at -1, so the close() inside the assignment has nothing to close
// here.
Descriptor::Descriptor(Descriptor&& other) noexcept { *this = std::move(other); }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this == &other) return *this;
    // Must come before kernel_ and fd_ are overwritten, since the old descriptor is closed through
    // the old kernel_.
    close();
    kernel_ = other.kernel_;
    fd_ = other.fd_;
    index_ = other.index_;
    rom_ = std::move(other.rom_);
    reset_ = other.reset_;
    card_ = other.card_;
    nextClosure_ = other.nextClosure_;
    buffer_ = std::move(other.buffer_);
    bufferBytes_ = 0;
    // Ownership ends here for the source; its destructor would otherwise close the descriptor now
    // held by this object.
    other.fd_ = -1;
    return *this;
}

int Descriptor::open(Kernel& kernel, int index) {
    close();
    kernel_ = &kernel;
    index_ = index;
    fd_ = kernel.open(index, O_RDWR | O_NONBLOCK);
    if (fd_ < 0) return errno;
    kernel.recordsOwnTraffic(fd_);
    buffer_.resize(kEventBytes);
    // The error is kept in e because close() may change errno.
    if (const int e = refresh()) {
        close();
        return e;
    }
    return 0;
}

void Descriptor::close() {
    // Calling this twice, or before open() while kernel_ is still null, does nothing. The ROM,
    // index and reset record keep their last values.
    if (fd_ >= 0) kernel_->close(fd_);
    fd_ = -1;
}

int Descriptor::refresh() {
    // The ROM is read into a local vector, so a failed ioctl leaves rom_ and card_ as they were.
    std::vector<std::uint32_t> rom(kRomQuadlets);
    fw_cdev_get_info info{};
    info.version = kClientVersion;
    info.rom_length = static_cast<std::uint32_t>(rom.size() * 4);
    info.rom = reinterpret_cast<std::uintptr_t>(rom.data());
    info.bus_reset = reinterpret_cast<std::uintptr_t>(&reset_);
    if (kernel_->ioctl(fd_, FW_CDEV_IOC_GET_INFO, &info) < 0) return errno;
    // The kernel writes back the ROM's own length in bytes, which may exceed the space offered.
    // For example, 80 bytes leave 20 quadlets, while 2000 bytes are held to the 256 that were
    // filled.
    rom.resize(std::min<std::size_t>(rom.size(), info.rom_length / 4));
    rom_ = std::move(rom);
    card_ = info.card;
    return 0;
}

std::uint64_t Descriptor::guid() const {
    if (rom_.size() < 5) return 0;
    return std::uint64_t{rom_[3]} << 32 | rom_[4];
}

int Descriptor::readEvents(int timeoutMs) {
    bufferBytes_ = 0;
    for (;;) {
        const ssize_t n = kernel_->read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            bufferBytes_ = static_cast<std::size_t>(n);
            return 1;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return -1;  // ENODEV: the node has left the bus
        if (timeoutMs == 0) return 0;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 0;
        // POLLHUP is left out here so that events still queued are read first; it counts below,
        // once a read returns nothing.
        if (p.revents & (POLLERR | POLLNVAL)) return -1;
        timeoutMs = 0;  // readable now: one more read, no further wait
        const ssize_t again = kernel_->read(fd_, buffer_.data(), buffer_.size());
        if (again > 0) {
            bufferBytes_ = static_cast<std::size_t>(again);
            return 1;
        }
        if (again < 0 && errno != EAGAIN && errno != EINTR) return -1;
        if (again == 0 && (p.revents & POLLHUP)) return -1;
        return 0;
    }
}

std::uint32_t Descriptor::transact(std::uint32_t tcode, std::uint64_t offset, std::uint8_t* data,
                                   std::uint32_t length, bool broadcast) {
    std::uint32_t rcode = transactOnce(tcode, offset, data, length, broadcast);
    // Repeating with the same buffer works because transactOnce() writes to data only on
    // RCODE_COMPLETE, so the payload is still intact. A second generation error goes back to the
    // caller.
    if (rcode == RCODE_GENERATION) {
        // The bus was reset between our last look and the request: once more with the new generation.
        if (refresh() != 0) return kRcodeNoDevice;
        rcode = transactOnce(tcode, offset, data, length, broadcast);
    }
    return rcode;
}

std::uint32_t Descriptor::transactOnce(std::uint32_t tcode, std::uint64_t offset, std::uint8_t* data,
                                       std::uint32_t length, bool broadcast) {
    if (fd_ < 0) return kRcodeNoDevice;
    // A fresh number per request keeps a late answer to a timed-out request from being taken for
    // this one's.
    const std::uint64_t closure = nextClosure_++;
    fw_cdev_send_request req{};
    req.tcode = tcode;
    req.length = length;
    req.offset = offset;
    req.closure = closure;
    req.data = reinterpret_cast<std::uintptr_t>(data);
    req.generation = reset_.generation;
    const unsigned long code = broadcast ? FW_CDEV_IOC_SEND_BROADCAST_REQUEST : FW_CDEV_IOC_SEND_REQUEST;
    if (kernel_->ioctl(fd_, code, &req) < 0) {
        if (errno == ENODEV) return kRcodeNoDevice;
        return RCODE_SEND_ERROR;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kResponseWaitMs);
    std::uint32_t rcode = kRcodeTimedOut;
    bool done = false;
    while (!done) {
        // Recomputed on each pass, so unrelated events cannot prolong the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const bool alive = pump(static_cast<int>(left.count()), [&](std::uint32_t type, const std::uint8_t* ev,
                                                                     std::size_t size) {
            if (type != FW_CDEV_EVENT_RESPONSE || size < offsetof(fw_cdev_event_response, data)) return;
            const auto* r = reinterpret_cast<const fw_cdev_event_response*>(ev);
            if (r->closure != closure) return;
            rcode = r->rcode;
            // Bounded by the bytes actually read, then by the caller's length: if the event claims
            // 8 bytes, 6 were read and length is 4, then 4 are copied.
            const std::size_t got = std::min<std::size_t>(r->length, size - offsetof(fw_cdev_event_response, data));
            if (rcode == RCODE_COMPLETE && got) std::memcpy(data, r->data, std::min<std::size_t>(got, length));
            done = true;
        });
        if (!alive) return kRcodeNoDevice;
    }
    return rcode;
}

// RCODE_SEND_ERROR, which transactOnce() returns for a refused ioctl, has no case of its own and
// ends as IoDevice.
os::Status statusOfRcode(std::uint32_t rcode) {
    switch (rcode) {
        case RCODE_COMPLETE: return st::Success;
        case RCODE_DATA_ERROR: return st::DataError;
        case RCODE_CANCELLED:
        case kRcodeTimedOut: return st::SemTimeout;
        case RCODE_TYPE_ERROR: return st::AccessDenied;
        case RCODE_ADDRESS_ERROR: return st::IoDevice;
        case RCODE_BUSY: return 170;  // the device is busy
        case RCODE_NO_ACK:
        case RCODE_GENERATION:
        case kRcodeNoDevice: return st::GenFailure;
        default: return st::IoDevice;
    }
}

// Rounds down to a power of two and stops at code 5. For value 4, 2 and 4 fit but 8 does not,
// giving code 2; value 3 gives 1, and 0 gives 0.
std::uint32_t speedCodeOfValue(std::uint32_t value) {
    std::uint32_t code = 0;
    while (code < 5 && (1u << (code + 1)) <= value) ++code;
    return code;
}

}  // namespace linuxfw
