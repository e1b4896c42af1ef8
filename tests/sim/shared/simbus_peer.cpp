// One process on the shared simulated bus, driven line by line through stdin; each command answers
// one line on stdout. It reaches the cameras only through the driver, as any program does.
//   read SERIAL OFFSET                  -> 0xVALUE | error STATUS
//   write SERIAL OFFSET VALUE           -> ok | error STATUS
//   writeblock SERIAL OFFSET V...       -> ok | error STATUS
//   readblock SERIAL OFFSET COUNT       -> 0xV 0xV ... | error STATUS
//   hammer SERIAL OFFSET                -> busy, then writes 1, 2, 3 ... to OFFSET until killed
//   start SERIAL CHANNEL|any            -> channel C | error STATUS   (ISO_EN on, frames being taken)
//   frames SERIAL                       -> frames N (taken so far by the stream)
//   stop SERIAL                         -> ok
//   unplug SERIAL | replug SERIAL       -> ok | failed
//   watch                               -> ok; later lines: removal SERIAL | arrival SERIAL | reset BUS
//   list                                -> the serial numbers the driver lists
//   irm OFFSET                          -> 0xVALUE | error STATUS    (a read of the host's CSR at OFFSET)
//   lock OFFSET XTCODE ARG DATA         -> 0xOLD | error STATUS      (a lock request on the host's CSR)
//   lutset SERIAL CHANNEL ROUNDS        -> ok | error RESULT  (sets the look-up table channel ROUNDS times
//                                          through the SDK, round r to entry i: (i * (3 + CHANNEL) + r) % entries)
//   lutget SERIAL CHANNEL ROUND         -> same | differs N | error RESULT  (the channel against round ROUND's table)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cameralist.h"
#include "core/driverstream.h"
#include "core/zyncameracontext.h"
#include "driver/abi.h"
#include "driver/interface.h"
#include "os/device.h"
#include "os/devicechange.h"
#include "os/sync.h"
#include "sim/driver/simulatedsystem.h"

namespace drv = zyn::abi;
namespace iso = zyn::abi::isoch;

namespace {

std::mutex outMutex;
void say(const std::string& line) {
    std::lock_guard lock(outMutex);
    std::cout << line << std::endl;
}

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

bool findCamera(std::uint32_t serial, ListedCamera& out) {
    for (const auto& c : CameraList::find())
        if (c.status == 0 && c.serial == serial) {
            out = c;
            return true;
        }
    return false;
}

std::uint32_t number(const std::string& text) {
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

struct Stream {
    ListedCamera camera;
    std::uint8_t channel = 0;
    os::Device device;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> frames{0};
    std::thread taker;
};
std::map<std::uint32_t, std::unique_ptr<Stream>> streams;

// Buffers one after another: each completes with a frame.
void take(Stream& s, std::uint32_t frameBytes) {
    std::vector<std::uint8_t> data(frameBytes);
    os::Event event(os::EventReset::Auto);
    os::Overlapped ov(&event);
    while (!s.stop) {
        std::uint8_t request[iso::kBufferSize] = {};
        drv::putPtr(request, iso::kBufferAddress, data.data());
        drv::putU32(request, iso::kBufferFlags, iso::kFlagWholeFrame);
        drv::putU32(request, iso::kBufferByteCount, frameBytes);
        drv::putU16(request, iso::kBufferNodeId, s.camera.nodeId);
        request[iso::kBufferChannel] = s.channel;
        request[iso::kBufferChannelNot] = static_cast<std::uint8_t>(~s.channel);
        const os::Status st = DriverStreamBuffer(s.device, request, &ov);
        if (st != 0 && st != os::status::IoPending) return;
        std::uint32_t bytes = 0;
        if (DriverStreamWait(s.device, ov, &bytes, true) != 0) return;
        ++s.frames;
    }
}

std::string start(std::uint32_t serial, const std::string& channelText) {
    ListedCamera c;
    if (!findCamera(serial, c)) return "error nocamera";
    // The camera powers up in 640 x 480 Mono8 at 30 frames/s.
    const std::uint32_t frameBytes = 640 * 480;
    std::vector<std::uint8_t> r(iso::kStartSize, 0);
    drv::putU32(r.data(), iso::kStartMinusOne, 0xFFFFFFFF);
    drv::putU32(r.data(), iso::kStartSpeed, 4);
    drv::putU32(r.data(), iso::kStartSpeedAgain, 4);
    drv::putU32(r.data(), iso::kStartPacketSize, 1280);
    drv::putU32(r.data(), iso::kStartFrameBytes, frameBytes);
    drv::putU32(r.data(), iso::kStartBufferCount, 4);
    drv::putU16(r.data(), iso::kStartNodeId, c.nodeId);
    if (channelText == "any") {
        r[iso::kStartFlags] = iso::kFlagsDriverChooses;
    } else {
        r[iso::kStartChannel] = static_cast<std::uint8_t>(number(channelText));
        r[iso::kStartFlags] = 0xF0;  // the caller's channel: low nibble clear, high nibble its complement
    }
    if (os::Status s = DriverStreamStart(c.path.c_str(), r.data())) return "error " + std::to_string(s);
    if (std::uint32_t st = drv::getU32(r.data(), iso::kStartStatus)) return "status " + std::to_string(st);
    auto s = std::make_unique<Stream>();
    s->camera = c;
    s->channel = r[iso::kStartChannel];
    if (os::Status e = DriverStreamOpen(c.path.c_str(), s->device)) return "error " + std::to_string(e);
    DriverWriteQuadlet(c.path.c_str(), c.nodeId, CameraList::commandBase(c) + 0x614, 0xFFFF, 0x80000000, false);
    Stream& ref = *s;
    s->taker = std::thread([&ref, frameBytes] { take(ref, frameBytes); });
    const std::string answer = "channel " + std::to_string(s->channel);
    streams[serial] = std::move(s);
    return answer;
}

std::string stop(std::uint32_t serial) {
    auto it = streams.find(serial);
    if (it == streams.end()) return "error nostream";
    Stream& s = *it->second;
    // The taker's pending buffer is cancelled, not its device closed under it: the taker ends before
    // the device goes.
    s.stop = true;
    s.device.cancelIo();
    if (s.taker.joinable()) s.taker.join();
    DriverStreamClose(s.device);
    DriverStreamRelease(s.camera.path.c_str(), s.channel);
    streams.erase(it);
    return "ok";
}

// A request to the host (the bus's IRM), sent by node id through the first camera's device.
std::string hostRequest(bool lock, std::uint32_t offset, std::uint32_t tcode, std::uint32_t arg, std::uint32_t data) {
    const auto cameras = CameraList::find();
    if (cameras.empty()) return "error nocamera";
    os::Device dev;
    if (os::Status s = os::Device::open(cameras.front().path, os::OpenFlags{true, true, false}, dev))
        return "error " + std::to_string(s);
    std::uint32_t bytes = 0;
    std::vector<std::uint8_t> info(drv::businfo::kHeaderSize + 8, 0);
    drv::putU32(info.data(), drv::businfo::kKind, 1);
    drv::putU32(info.data(), drv::businfo::kLength, 8);
    drv::putU16(info.data(), drv::businfo::kMarker, 0xFFFF);
    if (os::Status s = dev.control(drv::kBusInfo, info.data(), static_cast<std::uint32_t>(info.size()), info.data(),
                                   static_cast<std::uint32_t>(info.size()), &bytes))
        return "error " + std::to_string(s);
    // The host's PHY is the root: the highest node number.
    const auto nodes = drv::getU32(info.data(), drv::businfo::kPayload + 4);
    const std::uint32_t count = lock && tcode != 3 ? 8 : 4;
    std::vector<std::uint8_t> r(drv::async::kHeaderSize + count, 0);
    drv::putU32(r.data(), drv::async::kNodeAddressing, 1);
    drv::putU32(r.data(), drv::async::kOne, 1);
    drv::putU16(r.data(), drv::async::kNodeId, drv::localNodeId(static_cast<std::uint16_t>(nodes - 1)));
    drv::putU16(r.data(), drv::async::kAddressHigh, 0xFFFF);
    drv::putU32(r.data(), drv::async::kAddressLow, 0xF0000000 | offset);
    drv::putU32(r.data(), drv::async::kByteCount, count);
    if (lock) {
        drv::putU32(r.data(), drv::async::kExtendedTcode, tcode);
        if (count == 8) drv::putQuadlet(r.data(), drv::async::kData, arg);
        drv::putQuadlet(r.data(), drv::async::kData + count - 4, data);
    }
    const auto size = static_cast<std::uint32_t>(r.size());
    if (os::Status s = dev.control(lock ? drv::kAsyncLock : drv::kAsyncRead, r.data(), size, r.data(), size, &bytes))
        return "error " + std::to_string(s);
    return hex(drv::getQuadlet(r.data(), drv::async::kData));
}

std::string handle(const std::string& line) {
    std::istringstream in(line);
    std::string cmd, serialText;
    in >> cmd >> serialText;
    const std::uint32_t serial = number(serialText);
    if (cmd == "list") {
        std::string out;
        for (const auto& c : CameraList::find()) out += (out.empty() ? "" : " ") + std::to_string(c.serial);
        return out.empty() ? "none" : out;
    }
    if (cmd == "watch") {
        os::DeviceChangeNotifier::instance().subscribe([](const os::DeviceChange& c) {
            switch (c.kind) {
                case os::DeviceChangeKind::Arrival: say("arrival " + std::to_string(c.serialNumber)); break;
                case os::DeviceChangeKind::Removal: say("removal " + std::to_string(c.serialNumber)); break;
                default: say("reset " + std::to_string(c.busNumber)); break;
            }
        });
        os::ensureDriversLoaded();
        return "ok";
    }
    if (cmd == "unplug" || cmd == "replug") {
        os::ensureDriversLoaded();
        sim::SimulatedSystem* sys = sim::SimulatedSystem::current();
        const bool done = sys && (cmd == "unplug" ? sys->unplug(serial) : sys->replug(serial));
        return done ? "ok" : "failed";
    }
    if (cmd == "start") {
        std::string channel;
        in >> channel;
        return start(serial, channel);
    }
    if (cmd == "frames") {
        auto it = streams.find(serial);
        return "frames " + std::to_string(it == streams.end() ? 0 : it->second->frames.load());
    }
    if (cmd == "stop") return stop(serial);
    if (cmd == "irm") return hostRequest(false, serial, 0, 0, 0);
    if (cmd == "lock") {
        std::string tcode, arg, data;
        in >> tcode >> arg >> data;
        return hostRequest(true, serial, number(tcode), number(arg), number(data));
    }

    if (cmd == "lutset" || cmd == "lutget") {
        std::uint32_t channel = 0, rounds = 0;
        in >> channel >> rounds;
        ZYNCameraContext ctx;
        if (const VistrelResult r = vistrelInitializeFromSerialNumber(&ctx, serial)) return "error " + std::to_string(r);
        std::uint32_t entries = 0;
        if (const VistrelResult r = vistrelQueryLookUpTable(&ctx, nullptr, nullptr, nullptr, nullptr, &entries))
            return "error " + std::to_string(r);
        auto table = [entries, channel](std::uint32_t round) {
            std::vector<std::uint32_t> t(entries);
            for (std::uint32_t i = 0; i < entries; ++i) t[i] = (i * (3 + channel) + round) % entries;
            return t;
        };
        if (cmd == "lutset") {
            for (std::uint32_t round = 0; round < rounds; ++round)
                if (const VistrelResult r = vistrelSetLookUpTableChannel(&ctx, channel, table(round).data()))
                    return "error " + std::to_string(r);
            return "ok";
        }
        std::vector<std::uint32_t> got(entries);
        if (const VistrelResult r = vistrelGetLookUpTableChannel(&ctx, channel, got.data()))
            return "error " + std::to_string(r);
        const std::vector<std::uint32_t> want = table(rounds);
        std::size_t differ = 0;
        for (std::uint32_t i = 0; i < entries; ++i) differ += got[i] != want[i];
        return differ == 0 ? "same" : "differs " + std::to_string(differ);
    }

    ListedCamera c;
    if (!findCamera(serial, c)) return "error nocamera";
    std::string offsetText;
    in >> offsetText;
    const std::uint32_t address = CameraList::commandBase(c) + number(offsetText);
    if (cmd == "read") {
        std::uint32_t v = 0;
        if (os::Status s = DriverReadQuadlet(c.path.c_str(), c.nodeId, address, 0xFFFF, &v, false))
            return "error " + std::to_string(s);
        return hex(v);
    }
    if (cmd == "write") {
        std::string valueText;
        in >> valueText;
        if (os::Status s = DriverWriteQuadlet(c.path.c_str(), c.nodeId, address, 0xFFFF, number(valueText), false))
            return "error " + std::to_string(s);
        return "ok";
    }
    if (cmd == "writeblock") {
        std::vector<std::uint32_t> values;
        for (std::string v; in >> v;) values.push_back(number(v));
        if (os::Status s = DriverWriteBlock(c.path.c_str(), c.nodeId, address, 0xFFFF, values.data(),
                                            static_cast<std::uint32_t>(values.size())))
            return "error " + std::to_string(s);
        return "ok";
    }
    if (cmd == "readblock") {
        std::string countText;
        in >> countText;
        std::vector<std::uint32_t> values(number(countText));
        if (os::Status s = DriverReadBlock(c.path.c_str(), c.nodeId, address, 0xFFFF, values.data(),
                                           static_cast<std::uint32_t>(values.size())))
            return "error " + std::to_string(s);
        std::string out;
        for (std::uint32_t v : values) out += (out.empty() ? "" : " ") + hex(v);
        return out;
    }
    if (cmd == "hammer") {
        say("busy");
        for (std::uint32_t v = 1;; ++v) DriverWriteQuadlet(c.path.c_str(), c.nodeId, address, 0xFFFF, v, false);
    }
    return "error unknown";
}

}  // namespace

int main() {
    for (std::string line; std::getline(std::cin, line);) say(handle(line));
    while (!streams.empty()) stop(streams.begin()->first);
    return 0;
}
