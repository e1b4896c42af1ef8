// One Format 7 mode of a simulated camera: its CSR block with the IIDC inquiry registers and the
// VALUE_SETTING handshake. Writing Setting_1 makes the camera check the written position, size and
// colour coding after a short delay on its clock (ErrorFlag_1), recompute the packet limits, and
// check the packet size against them (ErrorFlag_2, also rechecked on every BYTE_PER_PACKET write).
// The packet limits are those of the camera's current ISO speed (its ISO_CHANNEL_ISO_SPEED
// register): the most one isochronous packet carries at that speed and what one cycle's bandwidth
// allows. They are recomputed when the speed changes (followSpeed).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/camera/cameraprofile.h"
#include "sim/camera/registerspace.h"
#include "sim/camera/simclock.h"

namespace sim {

class Format7Mode {
public:
    static constexpr std::uint32_t kMaxImageSize = 0x000, kUnitSize = 0x004, kImagePosition = 0x008,
                                   kImageSize = 0x00C, kColorCodingId = 0x010, kColorCodingInq = 0x014,
                                   kPixelNumber = 0x034, kTotalBytesHi = 0x038, kTotalBytesLo = 0x03C,
                                   kPacketParaInq = 0x040, kBytePerPacket = 0x044, kPacketPerFrame = 0x048,
                                   kUnitPosition = 0x04C, kFrameIntervalInq = 0x050, kDataDepth = 0x054,
                                   kColorFilterId = 0x058, kValueSetting = 0x07C;
    static constexpr std::uint32_t kSetting1 = 1u << 30, kErrorFlag1 = 1u << 23, kErrorFlag2 = 1u << 22;

    // `isoSpeedAddress` is the camera's ISO_CHANNEL_ISO_SPEED register; `maxSpeed` its fastest speed
    // in units of 100 Mbit/s.
    Format7Mode(RegisterSpace& space, SimClock& clock, std::uint32_t csrAddress, const Format7Spec& setup,
                std::uint32_t maxSpeed, std::uint32_t isoSpeedAddress, const std::chrono::microseconds& settleDelay);

    // The largest isochronous payload at a speed code (0 = S100 ... 5 = S3200), within one cycle's
    // bandwidth of 4915 allocation units.
    static std::uint32_t largestPacket(std::uint32_t speedCode);
    // The speed code an ISO_CHANNEL_ISO_SPEED value selects (legacy or 1394b form).
    static std::uint32_t speedCodeOf(std::uint32_t isoChannelSpeed);

    std::uint32_t csrAddress() const { return csr_; }
    std::uint32_t mode() const { return setup_.mode; }
    Format7Region region() const;
    // Recomputes flags and derived values from the stored settings (after a restore or raw set).
    void revalidate();
    // The ISO speed changed: the packet limits and the recommended size follow it; a packet size
    // above the new limit comes down to it.
    void followSpeed();

    static std::uint32_t bitsPerPixel(std::uint32_t colorCodingId);

    // The mode's own state beside its registers (flags and packet limits), as three words.
    void exportState(std::vector<std::uint32_t>& out) const;
    bool importState(const std::uint32_t*& at, const std::uint32_t* end);

private:
    std::uint32_t stored(std::uint32_t offset) const;
    void store(std::uint32_t offset, std::uint32_t value);
    bool settingsValid() const;
    void evaluate();         // the camera's work behind Setting_1
    void checkPacketSize();  // ErrorFlag_2 and PACKET_PER_FRAME
    void updateLimits();     // PACKET_PARA_INQ and the recommended size from the speed and the image

    RegisterSpace& space_;
    SimClock& clock_;
    std::uint32_t csr_;
    Format7Spec setup_;
    std::uint32_t topSpeedCode_;  // the camera's fastest speed
    std::uint32_t isoSpeedAddress_;
    const std::chrono::microseconds& settleDelay_;
    std::uint32_t flags_ = 0;  // Setting_1, ErrorFlag_1, ErrorFlag_2
    std::uint32_t totalBytes_ = 0;
    std::uint32_t packetMax_ = 0;
};

}  // namespace sim
