// The firewire device emulator's costs: a quadlet read through its descriptor (request ioctl and
// response event), and 2448 x 2048 frames cut into packets and handed to a receive context, with the
// simulated camera unpaced so the emulator's own work is what is measured.
#include <fcntl.h>
#include <linux/firewire-cdev.h>
#include <linux/firewire-constants.h>
#include <poll.h>
#include <sys/mman.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "fwemu/emulator.h"
#include "fwemu/isocontext.h"
#include "sim/driver/testbus.h"

namespace {

constexpr std::uint64_t kBrightness = 0xFFFFF0F00800ull;
constexpr std::uint64_t kIsoChannel = 0xFFFFF0F0060Cull;
constexpr std::uint64_t kIsoEn = 0xFFFFF0F00614ull;

sim::TestBus& bus() {
    static auto* b = [] {
        auto* t = new sim::TestBus{{"colour-f7", 1234}, {"mono-5mp", 5555}};
        t->driver().setRequestLogging(false);
        return t;
    }();
    return *b;
}

std::uint32_t generation(int fd) {
    fw_cdev_event_bus_reset reset{};
    fw_cdev_get_info info{};
    info.version = 5;
    info.bus_reset = reinterpret_cast<std::uintptr_t>(&reset);
    fwemu::ioctl(fd, FW_CDEV_IOC_GET_INFO, &info);
    return reset.generation;
}

bool readQuadlet(int fd, std::uint64_t offset, std::uint32_t g, std::uint32_t& value) {
    fw_cdev_send_request r{};
    r.tcode = TCODE_READ_QUADLET_REQUEST;
    r.length = 4;
    r.offset = offset;
    r.generation = g;
    if (fwemu::ioctl(fd, FW_CDEV_IOC_SEND_REQUEST, &r) != 0) return false;
    alignas(8) std::uint8_t event[64];
    if (fwemu::read(fd, event, sizeof event) <= 0) return false;
    const auto* e = reinterpret_cast<const fw_cdev_event_response*>(event);
    value = e->data[0];
    return e->type == FW_CDEV_EVENT_RESPONSE && e->rcode == RCODE_COMPLETE;
}

bool writeQuadlet(int fd, std::uint64_t offset, std::uint32_t g, std::uint32_t value) {
    const std::uint32_t wire = __builtin_bswap32(value);
    fw_cdev_send_request r{};
    r.tcode = TCODE_WRITE_QUADLET_REQUEST;
    r.length = 4;
    r.offset = offset;
    r.data = reinterpret_cast<std::uintptr_t>(&wire);
    r.generation = g;
    if (fwemu::ioctl(fd, FW_CDEV_IOC_SEND_REQUEST, &r) != 0) return false;
    alignas(8) std::uint8_t event[64];
    return fwemu::read(fd, event, sizeof event) > 0 &&
           reinterpret_cast<const fw_cdev_event_response*>(event)->rcode == RCODE_COMPLETE;
}

void FwemuQuadletRead(benchmark::State& state) {
    bus();
    const int fd = fwemu::open(1, O_RDWR);
    const std::uint32_t g = generation(fd);
    std::uint32_t value = 0;
    for (auto _ : state) {
        if (!readQuadlet(fd, kBrightness, g, value)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations());
    bus().camera(0).clearAccessLog();
    fwemu::close(fd);
}
BENCHMARK(FwemuQuadletRead);

void FwemuFrames2448x2048(benchmark::State& state) {
    bus().driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    const int fd = fwemu::open(2, O_RDWR);
    const std::uint32_t g = generation(fd);
    // Channel 1 at S800 in 1394b operation (what 8192-byte packets need), then ISO_EN.
    constexpr std::uint32_t channel = 1;
    writeQuadlet(fd, kIsoChannel, g, 1u << 15 | channel << 8 | SCODE_800);
    writeQuadlet(fd, kIsoEn, g, 0x80000000u);
    // The camera's packets as it powered up (Format 7 mode 0 at full size), from its registers.
    const fwemu::StreamShape shape = fwemu::findStreamingCamera(0, channel);
    if (!shape.valid()) {
        state.SkipWithError("the camera does not stream");
        return;
    }
    const std::uint32_t kPacket = shape.packetBytes, kFrameBytes = shape.frameBytes;
    const std::uint32_t kPackets = (kFrameBytes + kPacket - 1) / kPacket, kFrames = 4;
    const std::size_t frameSize = std::size_t{kPackets} * kPacket;
    void* map = fwemu::mmap(nullptr, frameSize * kFrames, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    fw_cdev_create_iso_context ctx{FW_CDEV_ISO_CONTEXT_RECEIVE, 8, channel, SCODE_800, 0, 0};
    fwemu::ioctl(fd, FW_CDEV_IOC_CREATE_ISO_CONTEXT, &ctx);
    auto queueFrame = [&](std::uint32_t frame) {
        std::vector<std::uint32_t> controls(kPackets, FW_CDEV_ISO_PAYLOAD_LENGTH(kPacket) | FW_CDEV_ISO_HEADER_LENGTH(8));
        controls.front() |= FW_CDEV_ISO_SYNC;
        controls.back() |= FW_CDEV_ISO_INTERRUPT;
        fw_cdev_queue_iso q{reinterpret_cast<std::uintptr_t>(controls.data()),
                            reinterpret_cast<std::uintptr_t>(map) + frame * frameSize,
                            static_cast<std::uint32_t>(controls.size() * 4), 0};
        fwemu::ioctl(fd, FW_CDEV_IOC_QUEUE_ISO, &q);
    };
    for (std::uint32_t f = 0; f < kFrames; ++f) queueFrame(f);
    fw_cdev_start_iso start{-1, 1, FW_CDEV_ISO_CONTEXT_MATCH_ALL_TAGS, 0};
    fwemu::ioctl(fd, FW_CDEV_IOC_START_ISO, &start);
    std::vector<std::uint8_t> event(65536);
    // A frame is done when its packets' headers have all come (the kernel may report them in more
    // than one interrupt event when they overflow its header buffer).
    const std::size_t frameHeaders = std::size_t{kPackets} * 8;
    std::size_t headers = 0;
    std::uint32_t next = 0;
    // Waits for the next frame's headers and queues its slots again.
    auto frame = [&](int waitMs) {
        while (headers < frameHeaders) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, waitMs) != 1) break;
            const ssize_t n = fwemu::read(fd, event.data(), event.size());
            const auto* e = reinterpret_cast<const fw_cdev_event_iso_interrupt*>(event.data());
            if (n > 0 && e->type == FW_CDEV_EVENT_ISO_INTERRUPT) headers += e->header_length;
        }
        if (headers < frameHeaders) return false;
        headers -= frameHeaders;
        queueFrame(next);
        next = (next + 1) % kFrames;
        return true;
    };
    // The first frame waits for the sensor picture, which is rendered once.
    if (!frame(10000)) state.SkipWithError("no first frame");
    for (auto _ : state) {
        if (!frame(5000)) {
            state.SkipWithError("no frame");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFrameBytes});
    state.counters["dropped packets"] = static_cast<double>(fwemu::droppedPackets(fd));
    fw_cdev_stop_iso stop{0};
    fwemu::ioctl(fd, FW_CDEV_IOC_STOP_ISO, &stop);
    fwemu::close(fd);
    munmap(map, frameSize * kFrames);
}
BENCHMARK(FwemuFrames2448x2048)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
