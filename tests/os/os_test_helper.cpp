// The other process of the multi-process tests. Commands (argv[1]):
//   mutex-hold <name>               lock, print "locked", unlock when stdin ends, print "released"
//   mutex-try <name> <ms>           print the wait's result: signalled, abandoned, timedout, failed
//   slot-listen <name>              create the slot, print its status, keep it until stdin ends
//   slot-send <name> <id> <count>   send count burst records, print "done <ok> <other>"
//   slot-reserve-and-die <name>     take a slot in the ring and exit before filling it
//   reg-set <key> <prefix> <count>  set count user values <prefix><i> = i
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "burstrecord.h"
#include "os/mailslotclient.h"
#include "os/mailslotring.h"
#include "os/mailslotserver.h"
#include "os/namedmutex.h"
#include "os/registry.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void waitForStdinEnd() {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
}

const char* resultName(os::WaitResult r) {
    switch (r) {
        case os::WaitResult::Signalled:
            return "signalled";
        case os::WaitResult::Abandoned:
            return "abandoned";
        case os::WaitResult::TimedOut:
            return "timedout";
        default:
            return "failed";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string cmd = argv[1];
    if (cmd == "mutex-hold") {
        os::NamedMutex m(argv[2]);
        os::WaitResult r = m.lock();
        if (r != os::WaitResult::Signalled && r != os::WaitResult::Abandoned) return 3;
        say("locked");
        waitForStdinEnd();
        m.unlock();
        say("released");
        return 0;
    }
    if (cmd == "mutex-try" && argc >= 4) {
        os::NamedMutex m(argv[2]);
        os::WaitResult r = m.lock(os::Milliseconds(std::atoi(argv[3])));
        say(resultName(r));
        if (r == os::WaitResult::Signalled || r == os::WaitResult::Abandoned) m.unlock();
        return 0;
    }
    if (cmd == "slot-listen") {
        os::MailslotServer server;
        say(std::to_string(server.create(argv[2])));
        waitForStdinEnd();
        return 0;
    }
    if (cmd == "slot-send" && argc >= 5) {
        auto id = static_cast<std::uint32_t>(std::atoi(argv[3]));
        auto count = static_cast<std::uint32_t>(std::atoi(argv[4]));
        unsigned char record[kBurstRecordSize];
        std::uint32_t ok = 0, other = 0;
        for (std::uint32_t seq = 0; seq < count; ++seq) {
            fillBurstRecord(record, id, seq);
            if (os::mailslotSend(argv[2], record, sizeof record) == os::status::Success) {
                ++ok;
            } else {
                ++other;
            }
        }
        say("done " + std::to_string(ok) + " " + std::to_string(other));
        return 0;
    }
    if (cmd == "slot-reserve-and-die") {
        std::string base;
        std::unique_ptr<os::MailslotRing> ring;
        if (os::MailslotServer::slotBase(argv[2], base) != os::status::Success ||
            os::MailslotRing::attach(base + ".ring", ring) != os::status::Success || !ring->reserve()) {
            return 5;
        }
        ::_exit(0);
    }
    if (cmd == "reg-set" && argc >= 5) {
        int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            std::string name = std::string(argv[3]) + std::to_string(i);
            if (os::Registry::setDword(os::Hive::CurrentUser, argv[2], name, static_cast<std::uint32_t>(i)) !=
                os::status::Success) {
                return 4;
            }
        }
        say("done");
        return 0;
    }
    return 2;
}
