// Mailslot throughput: four sender processes send 424-byte records to one listener in this process,
// side by side with a Unix datagram socket pair carrying the same records from four processes. Each
// record carries its sender and the sender's sequence number, so the listener checks that every
// sender's records arrive in the order sent. Prints records/s of each, the records lost and out of
// order, and the goals (at least twice the socket pair's rate, none lost or out of order).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/mailslotclient.h"
#include "os/mailslotserver.h"
#include "os/moduleversion.h"
#include "ratios.h"

// Runs the same program in two roles: started plainly it is the benchmark and the listener, and
// started with a --send- argument it is one sender that writes its share of records and exits.
// Each iteration starts the senders, feeds what arrives to a Receiver, and folds the tally into a
// Result for that transport. The two Result globals live in the parent and gather across
// iterations, so main reads them only after the benchmarks have run. Senders report nothing back;
// what they failed to deliver shows up in the receiver's count.
extern char** environ;

namespace {

constexpr std::uint32_t kRecordSize = 424;
constexpr std::uint32_t kSenders = 4;
// Must divide evenly by kSenders, as the listener waits for the full total: 200,000 over 4 is
// 50,000 each, but 3 senders would send 66,666 each and leave 2 records counted as lost.
constexpr std::uint32_t kRecords = 200'000;  // in all, kRecords / kSenders from each sender
const std::string kSlot = "\\\\.\\mailslot\\424242";

struct Result {
    double best = 0;  // records/s
    std::uint64_t lost = 0;
    std::uint64_t outOfOrder = 0;
    std::uint64_t records = 0;
    double seconds = 0;
    // Total records over total time, not the mean of the runs' rates: 200,000 records in 0.5 s and
    // again in 1.0 s give about 266,667 records/s, where the mean would be 300,000. Zero before
    // any run is recorded.
    double overall() const { return seconds > 0 ? records / seconds : 0; }
};
Result mailslotResult, socketResult;

pid_t spawnSelf(const std::vector<std::string>& args, int passFd = -1) {
    std::string self = os::programPath();
    std::vector<char*> argv{self.data()};
    // The argument vector holds bare pointers into self and args, so both must stay alive and
    // unchanged until posix_spawn returns.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child finds the descriptor at the fixed number 3, which sendSocket uses. The duplicate
    // does not carry the close-on-exec flag the socket pair was created with, so it survives into
    // the new program.
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    pid_t pid = -1;
    if (::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void reap(pid_t pid) {
    int st = 0;
    ::waitpid(pid, &st, 0);
}

// Counts the records received and those that came before an earlier one of their sender; anything
// missing by the end counts as lost.
struct Receiver {
    std::uint32_t next[kSenders] = {};
    std::uint64_t received = 0;
    std::uint64_t outOfOrder = 0;
    // Reads only the first eight bytes: the sequence number, then the sender. With 0, 2, 1 from
    // one sender, next goes to 1, then 3, and the late 1 counts as out of order and leaves next at
    // 3. The jump from 0 to 2 is not counted here. A repeated number also counts as out of order.
    void take(const unsigned char* r) {
        std::uint32_t seq = 0, sender = 0;
        std::memcpy(&seq, r, 4);
        std::memcpy(&sender, r + 4, 4);
        ++received;
        // Checked before the sender is used as an index into next; such a record still counts as
        // received.
        if (sender >= kSenders) {
            ++outOfOrder;
            return;
        }
        if (seq < next[sender])
            ++outOfOrder;
        else
            next[sender] = seq + 1;
    }
};

void record(benchmark::State& state, Result& result, const Receiver& rx, double seconds) {
    double rate = rx.received / seconds;
    result.best = std::max(result.best, rate);
    // Cannot wrap below zero, because both receive loops stop once kRecords have been received.
    result.lost += kRecords - rx.received;
    result.outOfOrder += rx.outOfOrder;
    result.records += rx.received;
    result.seconds += seconds;
    // Needed in every iteration, since the benchmarks are registered with UseManualTime.
    state.SetIterationTime(seconds);
    state.counters["records_per_s"] = benchmark::Counter(rate);
    // The loss and order counters show the running totals over the iterations so far, while
    // records_per_s is the rate of the latest one.
    state.counters["lost"] = benchmark::Counter(static_cast<double>(result.lost));
    state.counters["out_of_order"] = benchmark::Counter(static_cast<double>(result.outOfOrder));
}

std::vector<pid_t> spawnSenders(const std::vector<std::string>& args, int passFd = -1) {
    std::vector<pid_t> children;
    for (std::uint32_t i = 0; i < kSenders; ++i) {
        std::vector<std::string> a = args;
        a.push_back(std::to_string(i));
        a.push_back(std::to_string(kRecords / kSenders));
        children.push_back(spawnSelf(a, passFd));
    }
    return children;
}

void BM_MailslotProcessToProcess(benchmark::State& state) {
    os::MailslotServer server;
    // Created once, before any sender starts, so the slot exists at the first send and serves
    // every iteration.
    if (server.create(kSlot) != os::status::Success) {
        state.SkipWithError("cannot create the mailslot");
        return;
    }
    std::vector<unsigned char> buf(512);
    for (auto _ : state) {
        const std::vector<pid_t> children = spawnSenders({"--send-mailslot", kSlot});
        Receiver rx;
        std::uint32_t got = 0;
        auto begin = std::chrono::steady_clock::time_point{};
        while (rx.received < kRecords && server.read(buf.data(), static_cast<std::uint32_t>(buf.size()), &got,
                                                     os::Milliseconds(2000)) == os::status::Success) {
            // The clock starts when the first record has arrived, which keeps the start-up of the
            // sender processes out of the rate.
            if (rx.received == 0) begin = std::chrono::steady_clock::now();
            rx.take(buf.data());
        }
        // Taken before the children are reaped, so their exit is not timed. A final read that
        // fails after waiting is inside the measured span, so lost records also lower the rate.
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        for (pid_t child : children) reap(child);
        record(state, mailslotResult, rx, seconds);
    }
}

void BM_DatagramSocketPairProcessToProcess(benchmark::State& state) {
    std::vector<unsigned char> buf(512);
    for (auto _ : state) {
        // Unlike the mailslot, each iteration gets a fresh pair.
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv) != 0) {
            state.SkipWithError("socketpair failed");
            return;
        }
        const std::vector<pid_t> children = spawnSenders({"--send-socket"}, sv[1]);
        ::close(sv[1]);
        Receiver rx;
        auto begin = std::chrono::steady_clock::time_point{};
        while (rx.received < kRecords) {
            ssize_t n = ::recv(sv[0], buf.data(), buf.size(), 0);
            if (n <= 0) break;  // every sender closed its end
            if (rx.received == 0) begin = std::chrono::steady_clock::now();
            rx.take(buf.data());
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ::close(sv[0]);
        for (pid_t child : children) reap(child);
        record(state, socketResult, rx, seconds);
    }
}

BENCHMARK(BM_MailslotProcessToProcess)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatagramSocketPairProcessToProcess)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int sendMailslot(const char* name, std::uint32_t sender, std::uint32_t count) {
    unsigned char r[kRecordSize] = {};
    std::memcpy(r + 4, &sender, 4);
    int failures = 0;
    for (std::uint32_t seq = 0; seq < count; ++seq) {
        std::memcpy(r, &seq, 4);
        // A failed send is noted and the loop goes on, so the sequence number skips ahead and the
        // listener sees one record fewer.
        if (os::mailslotSend(name, r, kRecordSize) != os::status::Success) ++failures;
    }
    return failures ? 1 : 0;
}

int sendSocket(std::uint32_t sender, std::uint32_t count) {
    unsigned char r[kRecordSize] = {};
    std::memcpy(r + 4, &sender, 4);
    for (std::uint32_t seq = 0; seq < count; ++seq) {
        std::memcpy(r, &seq, 4);
        // Each send is one whole datagram; the first failure ends this sender and its remaining
        // records are never sent.
        if (::send(3, r, kRecordSize, 0) != kRecordSize) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The sender roles are handled before the benchmark library starts; otherwise each child would
    // run the benchmarks and spawn senders of its own. The third mailslot sender gets the slot
    // name, 2 and 50000, which makes argc 5.
    if (argc >= 5 && std::string(argv[1]) == "--send-mailslot")
        return sendMailslot(argv[2], std::stoul(argv[3]), std::stoul(argv[4]));
    if (argc >= 4 && std::string(argv[1]) == "--send-socket")
        return sendSocket(std::stoul(argv[2]), std::stoul(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both rates must be above zero, as the ratios divide by the socket pair's; if only one
    // benchmark was selected, nothing is compared.
    if (mailslotResult.best > 0 && socketResult.best > 0) {
        std::printf(
            "\n%u senders\nmailslot: %.0f records/s over all runs, best %.0f, lost %llu, out of order %llu\n",
            kSenders, mailslotResult.overall(), mailslotResult.best,
            static_cast<unsigned long long>(mailslotResult.lost),
            static_cast<unsigned long long>(mailslotResult.outOfOrder));
        std::printf(
            "datagram socket pair: %.0f records/s over all runs, best %.0f, lost %llu, out of order %llu\n",
            socketResult.overall(), socketResult.best, static_cast<unsigned long long>(socketResult.lost),
            static_cast<unsigned long long>(socketResult.outOfOrder));
        std::printf("ratio mailslot / socket pair: %.2fx (best runs %.2fx)\n",
                    mailslotResult.overall() / socketResult.overall(),
                    mailslotResult.best / socketResult.best);
        // The goal is judged on the rate over all runs, not the best ones: 600,000 against 250,000
        // records/s gives 2.4 and meets 2.0.
        benchratio::report("mailslot_vs_socket_pair", "mailslot records/s / socket pair's:",
                           mailslotResult.overall() / socketResult.overall(), 2.0, benchratio::Goal::AtLeast);
        benchratio::report("mailslot_records_lost_or_out_of_order", "mailslot records lost or out of order:",
                           static_cast<double>(mailslotResult.lost + mailslotResult.outOfOrder), 0.0,
                           benchratio::Goal::AtMost);
    }
    return 0;
}
