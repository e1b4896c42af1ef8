// A camera that streams for this program while other programs try to start it: each of their starts
// is refused with 22 and leaves the camera as it was, so this program's frames keep coming without a
// gap; once this program stops, another one starts the camera. Run on the simulated bus and, under
// zyncam-fwemu, through the Linux firewire driver (the racers inherit the emulator).
#include <gtest/gtest.h>

#include <zyn/vistrel.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/peerprocess.h"

namespace {

constexpr std::uint32_t kMono = 7200001;  // 640 x 480 Mono8, 30 frames/s
constexpr std::uint32_t kIsoEn = 0x614;

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// `zyncam grab` of one frame with its messages on standard output.
std::unique_ptr<coretest::PeerProcess> racer() {
    return std::make_unique<coretest::PeerProcess>(std::vector<std::string>{
        "/bin/sh", "-c", "exec \"$0\" grab 7200001 --count 1 2>&1", ZYNCAM});
}

// Everything a peer said, and its exit status.
std::pair<std::string, int> finish(coretest::PeerProcess& p) {
    std::string said;
    while (auto l = p.line(std::chrono::milliseconds(30000))) said += *l + "\n";
    return {said, p.wait()};
}

TEST(StreamRace, StartsOfOtherProgramsAreRefusedAndLeaveTheStreamAlone) {
    ZYNCameraContext* ctx = nullptr;
    ASSERT_EQ(vistrelCreateContext(&ctx), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(ctx, kMono), 0u);
    ASSERT_EQ(vistrelStartLockNext(ctx), 0u);

    // Frames are taken all along; a frame that does not come within a second is a stream stopped.
    std::atomic<bool> racing{true};
    std::atomic<int> frames{0}, failures{0}, gaps{0};
    std::thread grabber([&] {
        std::uint32_t previous = 0;
        while (racing) {
            ImageRecord image{};
            if (vistrelGrabImage(ctx, &image, 1000) != 0) {
                ++failures;
                continue;
            }
            const std::uint32_t seq = be32(image.data + 4);
            // Two seconds of frames lost: more than a loaded machine holds this thread up.
            if (frames++ > 0 && seq - previous > 60) ++gaps;
            previous = seq;
            vistrelReleaseImage(ctx, &image);
        }
    });
    while (frames == 0 && failures < 5) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // Five rounds of four programs starting at once.
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<coretest::PeerProcess>> racers;
        for (int i = 0; i < 4; ++i) racers.push_back(racer());
        for (auto& r : racers) {
            const auto [said, status] = finish(*r);
            EXPECT_EQ(status, 1) << said;
            EXPECT_NE(said.find("error code 22"), std::string::npos) << said;
        }
        std::uint32_t isoEn = 0;
        ASSERT_EQ(vistrelReadRegister(ctx, kIsoEn, &isoEn), 0u);
        EXPECT_EQ(isoEn & 0x80000000u, 0x80000000u) << "round " << round;
    }
    racing = false;
    grabber.join();
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(gaps.load(), 0);

    // The camera is free again once this program lets it go.
    EXPECT_EQ(vistrelStop(ctx), 0u);
    auto after = racer();
    const auto [said, status] = finish(*after);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("1 frames in"), std::string::npos) << said;
    vistrelDestroyContext(ctx);
}

}  // namespace
