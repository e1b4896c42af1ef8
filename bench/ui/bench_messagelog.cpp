// The logging page's reader receiving 100,000 READ records that another process sends to a camera
// slot: at the sender's full speed and paced at 100,000 records/s. Prints per run the sender's rate,
// the rate the reader kept up with (records over the time from the first to the last arrival) and the
// number lost. Arguments: [records] [runs].
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/support/peerprocess.h"
#include "ui/pages/messagelogreader.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double sendRate = 0;
    double keptUp = 0;
    long lost = 0;
};

Run runOnce(long records, long pace) {
    constexpr std::uint32_t kSerial = 70001;
    MessageLogRing ring(static_cast<std::int32_t>(std::min<long>(records, MessageLogRing::kMaxLimit)));
    MessageLogFilter filter;
    MessageLogReader reader(ring, filter, [] {});
    if (!reader.holdSlot(kSerial)) {
        std::fprintf(stderr, "slot %u is held elsewhere\n", kSerial);
        std::exit(1);
    }
    reader.startCameraReaders();
    coretest::PeerProcess peer(
        {ZYN_LOGPEER, "flood", std::to_string(kSerial), std::to_string(records), std::to_string(pace)});
    // First arrival, then until no record came for 300 ms.
    Clock::time_point first{}, last{};
    std::uint64_t seen = 0;
    const Clock::time_point start = Clock::now();
    for (;;) {
        const std::uint64_t now = reader.received();
        const Clock::time_point t = Clock::now();
        if (now != seen) {
            if (seen == 0) first = t;
            seen = now;
            last = t;
        } else if (seen > 0 ? t - last > std::chrono::milliseconds(300)
                            : t - start > std::chrono::seconds(10)) {
            break;
        }
        if (seen >= static_cast<std::uint64_t>(records)) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::string done = peer.line(std::chrono::seconds(30)).value_or("");
    Run r;
    const double sendSeconds = done.size() > 5 ? std::atof(done.c_str() + 5) : 0;
    r.sendRate = sendSeconds > 0 ? records / sendSeconds : 0;
    const double receiveSeconds = std::chrono::duration<double>(last - first).count();
    r.keptUp = receiveSeconds > 0 ? static_cast<double>(seen) / receiveSeconds : 0;
    r.lost = records - static_cast<long>(seen);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // Slots of this run in a directory of their own, inherited by the sender.
    const std::string dir = "/tmp/zyn-bench-messagelog-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

    const long records = argc > 1 ? std::atol(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    for (long pace : {0L, 100000L}) {
        std::printf("%s, %ld records, %d runs\n", pace ? "paced at 100000 records/s" : "sender at full speed",
                    records, runs);
        long lostTotal = 0;
        double worstKept = 1e30;
        for (int i = 0; i < runs; ++i) {
            const Run r = runOnce(records, pace);
            std::printf("  run %d: sent %10.0f records/s  received %10.0f records/s  lost %ld\n", i + 1,
                        r.sendRate, r.keptUp, r.lost);
            lostTotal += r.lost;
            worstKept = std::min(worstKept, r.keptUp);
        }
        std::printf("  lost over all runs: %ld; slowest receive rate: %.0f records/s\n", lostTotal,
                    worstKept);
    }
    rmdir(dir.c_str());
    return 0;
}
