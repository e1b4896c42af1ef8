/*
 * Connects command declarations to one process-wide result. onRun wraps an action in a parser
 * callback, which stores the action's return value for exitStatus to hand out after parsing. The
 * json and verbose switches are shared the same way, through file-local variables, so they hold
 * their final values only once the command line is parsed.
 */
#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int status = 0;
bool jsonWanted = false;
bool verboseWanted = false;
}  // namespace

CLI::Option* cli::addJson(CLI::App& command) {
    return command.add_flag("--json", jsonWanted, "print one JSON object instead of the table (see docs/cli.md)");
}

bool cli::json() {
    return jsonWanted;
}

void cli::printJson(const Json& value) {
    std::printf("%s\n", value.dump().c_str());
}

void cli::setVerbose(bool on) {
    verboseWanted = on;
}

bool cli::verbose() {
    return verboseWanted;
}

void cli::onRun(CLI::App& command, Action action) {
    command.callback([action = std::move(action)] {
        status = action();
        // What a command printed must have reached its output (not a full disk, not /dev/full).
        errno = 0;
        // The flush reports output still buffered, while ferror catches a write that failed
        // earlier; in that case errno may still be 0, hence the generic text.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "zyncam: standard output cannot be written: %s\n",
                         errno != 0 ? std::strerror(errno) : "a write failed");
            // A failure the action reported itself keeps its own status.
            if (status == 0) status = 1;
        }
    });
}

int cli::exitStatus() {
    return status;
}

int cli::failed(const std::string& what, std::uint32_t code) {
    std::fprintf(stderr, "zyncam: %s failed: %s\n", what.c_str(), resultText(code).c_str());
    return 1;
}

void cli::cannotBind(std::uint32_t serial, std::uint32_t code) {
    if (!onBus(serial))
        std::fprintf(stderr, "zyncam: SERIAL: no camera with serial number %u ('zyncam list' shows them)\n", serial);
    else
        std::fprintf(stderr, "zyncam: camera %u could not be bound: %s\n", serial, resultText(code).c_str());
}

CLI::Validator cli::number32(const std::string& what) {
    return CLI::Validator(
        [what](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            // Base 0 lets the prefix choose: "0x10" is 16 and "010" is 8. Parsing "12a" stops at
            // the a, so *end is not 0 and the text is refused.
            const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
            if (text.empty() || text[0] == '-' || text[0] == '+' || *end != 0 || errno != 0 || v > 0xFFFFFFFFull)
                return "'" + text + "' is not " + what + ": a whole number from 0 to 4294967295 (0x for hexadecimal)";
            return {};
        },
        "", "");
}

CLI::Option* cli::addSerial(CLI::App& command, std::string& out, const std::string& help) {
    return command.add_option("SERIAL", out, help)->required()->type_name("NUMBER")->check(number32("a serial number"));
}

// Uses the same base as number32; unchecked text such as 0x100000000 would be cut to 0.
std::uint32_t cli::toNumber32(const std::string& text) {
    return static_cast<std::uint32_t>(std::strtoull(text.c_str(), nullptr, 0));
}
