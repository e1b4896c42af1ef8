// Fault-injection soak: a scripted host drives the core's operations on two simulated cameras while
// the simulator injects data errors, block time-outs, refusals, unplug and re-plug and bus errors at
// random. Every operation must come back within its bound and with a documented result code; the
// sanitizer builds add that nothing leaks or races. ZYN_SOAK_SEED repeats a run, ZYN_SOAK_SECONDS
// sets its budget (20 s by default).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "sim/driver/testbus.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs randomly chosen core operations against a simulated bus for a set time and checks each
// result. operations() builds a table of small closures; each draws what arguments it needs from
// the shared generator, makes one or two core calls and returns the code. The test loop draws a
// fault now and then, then draws an operation, times it and stops at the first code outside this
// set or the first slow call. Since faults, operations and arguments come from one generator,
// adding or reordering draws or table entries changes what a given seed does.
const std::set<std::uint32_t> kDocumented = {0, 2, 5, 8, 9, 12, 13, 14, 15, 19, 20, 21, 22, 23, 24, 25, 28, 29, 31};
// Position matters: kSerials[0] must be the first camera of the TestBus below and kSerials[1] the
// second, since one index picks both the camera and its serial number.
constexpr std::uint32_t kSerials[] = {1234, 77};

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    // Base 0 lets the text be decimal, 0x hex or octal with a leading zero, so 010 is 8. Text
    // without digits gives 0, not the fallback.
    return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

struct Op {
    const char* name;
    std::function<std::uint32_t(ZYNCameraContext&, std::mt19937&)> run;
};

std::vector<Op> operations() {
    return {
        {"Initialize", [](ZYNCameraContext& c, std::mt19937& r) {
             return vistrelInitializeFromSerialNumber(&c, kSerials[r() % 2]); }},
        {"GetCameraInfo", [](ZYNCameraContext& c, std::mt19937&) { CameraInfo i; return vistrelGetCameraInfo(&c, &i); }},
        {"ReadRegister", [](ZYNCameraContext& c, std::mt19937& r) {
             std::uint32_t v = 0;
             const std::uint32_t offsets[] = {0x400, 0x500, 0x600, 0x800, 0x804, 0x81C, 0x1F28, 0x2000000};
             // The modulus has to equal the number of offsets in the table above.
             return vistrelReadRegister(&c, offsets[r() % 8], &v); }},
        {"WriteRegister", [](ZYNCameraContext& c, std::mt19937& r) {
             return vistrelWriteRegister(&c, 0x800 + 4 * (r() % 8), r(), false); }},
        {"ReadBlock", [](ZYNCameraContext& c, std::mt19937& r) {
             std::uint32_t q[64];
             // The count runs from 1 to 64, so it is never zero and never exceeds q.
             return vistrelReadRegisterBlock(&c, 0xF0000400, 0xFFFF, q, 1 + r() % 64); }},
        {"WriteBlock", [](ZYNCameraContext& c, std::mt19937& r) {
             std::uint32_t q[8] = {};
             return vistrelWriteRegisterBlock(&c, 0xF0F00800, 0xFFFF, q, 1 + r() % 8); }},
        {"QueryProperty", [](ZYNCameraContext& c, std::mt19937& r) {
             // The outputs are left unset and not read afterwards; only the returned code counts
             // here.
             bool a, b, d, e, f, g; std::uint32_t mn, mx, df;
             return vistrelQueryProperty(&c, r() % 20, &a, &b, &d, &e, &f, &g, &mn, &mx, &df); }},
        {"GetProperty", [](ZYNCameraContext& c, std::mt19937& r) {
             bool a, b, d; std::uint32_t x, y;
             return vistrelGetProperty(&c, r() % 20, &a, &b, &d, &x, &y); }},
        {"SetProperty", [](ZYNCameraContext& c, std::mt19937& r) {
             return vistrelSetProperty(&c, r() % 20, false, true, false, r() % 1024, r() % 1024, false); }},
        {"GetPropertyAbs", [](ZYNCameraContext& c, std::mt19937& r) { float v; return vistrelGetPropertyAbs(&c, r() % 20, &v); }},
        {"GetTrigger", [](ZYNCameraContext& c, std::mt19937&) {
             bool on; std::uint32_t p, s, raw, m, par;
             return vistrelGetTrigger(&c, &on, &p, &s, &raw, &m, &par); }},
        {"FireSoftwareTrigger", [](ZYNCameraContext& c, std::mt19937&) { return vistrelFireSoftwareTrigger(&c, false); }},
        {"CameraPower", [](ZYNCameraContext& c, std::mt19937&) { bool on; return vistrelGetCameraPower(&c, &on); }},
        {"MemoryChannel", [](ZYNCameraContext& c, std::mt19937&) {
             std::uint32_t cur, n; return vistrelGetMemoryChannel(&c, &cur, &n); }},
        {"LookUpTable", [](ZYNCameraContext& c, std::mt19937&) {
             bool p, on; std::uint32_t ch, depth, entries;
             return vistrelQueryLookUpTable(&c, &p, &ch, &on, &depth, &entries); }},
        {"VideoMode", [](ZYNCameraContext& c, std::mt19937&) {
             std::uint32_t m, f; return vistrelGetVideoModeAndFrameRate(&c, &m, &f); }},
        {"TopologyMap", [](ZYNCameraContext& c, std::mt19937&) {
             std::uint32_t q[512]; std::uint32_t n = 512; return vistrelGetTopologyMap(&c, q, &n); }},
        {"Enumerate", [](ZYNCameraContext&, std::mt19937&) {
             CameraInfo cams[8]; std::uint32_t n = 8; return vistrelEnumerateCameras(cams, &n); }},
        {"StartStop", [](ZYNCameraContext& c, std::mt19937& r) {
             const std::uint32_t result = vistrelStartLockLatest(&c);
             // A refused start ends the operation here, so a stop is only asked for after a start
             // that worked.
             if (result != 0) return result;
             std::this_thread::sleep_for(std::chrono::milliseconds(r() % 20));  // let frames flow
             return vistrelStop(&c); }},
    };
}

}  // namespace

TEST(Soak, CoreOperationsUnderRandomFaultsStayBoundedAndDocumented) {
    const std::uint64_t seed = envNumber("ZYN_SOAK_SEED", std::random_device{}());
    const auto budget = std::chrono::seconds(envNumber("ZYN_SOAK_SECONDS", 20));
    // Printed and flushed before the work starts, so the seed is on record even if the run crashes
    // or is killed.
    std::printf("soak: seed %llu (ZYN_SOAK_SEED repeats it), budget %lld s\n", static_cast<unsigned long long>(seed),
                static_cast<long long>(budget.count()));
    std::fflush(stdout);
    // The generator takes its seed modulo 2^32, so 4294967297 gives the same run as 1.
    std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));

    // Built before the context, so it is destroyed after it and the context does not outlive its
    // simulated cameras.
    sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 77}};
    ZYNCameraContext ctx;
    // The context is not bound to a camera yet. Operations drawn before the first successful
    // Initialize run unbound, and they too must return a documented code.
    ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
    const auto ops = operations();
    std::vector<std::uint64_t> runs(ops.size());
    std::uint64_t operations = 0, faults = 0, unplugs = 0, busErrors = 0;
    // Remembers which cameras are out, so a replug or a bus error is only tried in the matching
    // state.
    bool unplugged[2] = {false, false};
    const auto bound = std::chrono::seconds(5);
    auto slowest = Clock::duration::zero();
    const auto end = Clock::now() + budget;
    while (Clock::now() < end) {
        // About one step in eight changes the faults.
        if (rng() % 8 == 0) {
            const std::size_t cam = rng() % 2;
            // Counts the draws, including one that turns out to do nothing, such as a bus error
            // for an unplugged camera.
            ++faults;
            switch (rng() % 7) {
                case 0: {
                    // Reads the current set, changes one field and writes it back, so faults set
                    // by earlier draws on this camera stay in force.
                    auto f = bus.camera(cam).faults();
                    f.dataErrorReads = 1 + rng() % 3;
                    bus.camera(cam).setFaults(f);
                    break;
                }
                case 1: {
                    auto f = bus.camera(cam).faults();
                    f.blockTimeouts = !f.blockTimeouts;
                    bus.camera(cam).setFaults(f);
                    break;
                }
                case 2: {
                    auto f = bus.camera(cam).faults();
                    if (f.refuseWrites) f.refuseWrites.reset(); else f.refuseWrites = 5;
                    bus.camera(cam).setFaults(f);
                    break;
                }
                case 3: {
                    auto f = bus.camera(cam).faults();
                    if (f.refuseAll) f.refuseAll.reset(); else f.refuseAll = 31;
                    bus.camera(cam).setFaults(f);
                    break;
                }
                case 4:
                    // The flag follows the bus: it is set only when unplug reports success and
                    // cleared with the replug.
                    if (unplugged[cam]) { bus.replug(kSerials[cam]); unplugged[cam] = false; }
                    else if (bus.unplug(kSerials[cam])) { unplugged[cam] = true; ++unplugs; }
                    break;
                case 5:
                    if (!unplugged[cam] && bus.injectBusError(kSerials[cam], 23)) ++busErrors;
                    break;
                default:
                    // Clears the faults set above but does not plug a camera back in.
                    bus.camera(cam).setFaults({});  // a quiet spell
                    break;
            }
        }
        const std::size_t which = rng() % ops.size();
        const auto start = Clock::now();
        const std::uint32_t result = ops[which].run(ctx, rng);
        const auto took = Clock::now() - start;
        slowest = std::max(slowest, took);
        ++operations;
        ++runs[which];
        ASSERT_TRUE(kDocumented.count(result)) << ops[which].name << " returned " << result << " (seed " << seed << ")";
        ASSERT_LT(took, bound) << ops[which].name << " took too long (seed " << seed << ")";
    }
    for (std::size_t cam = 0; cam < 2; ++cam)
        if (unplugged[cam]) bus.replug(kSerials[cam]);
    // Fails a run with a zero budget, which would otherwise pass without having called anything.
    EXPECT_GT(operations, 0u);
    std::printf("soak: %llu operations, %llu faults injected (%llu unplugs, %llu bus errors), slowest %lld ms\n",
                static_cast<unsigned long long>(operations), static_cast<unsigned long long>(faults),
                static_cast<unsigned long long>(unplugs), static_cast<unsigned long long>(busErrors),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
    for (std::size_t i = 0; i < ops.size(); ++i)
        std::printf("soak:   %-20s %llu\n", ops[i].name, static_cast<unsigned long long>(runs[i]));
}
