// The result codes of every core operation that a soak program calls, its own calls and those of the
// settings pages alike. install() puts a table of recorders in the place of the SDK's table of core
// operations, so every call through it passes a recorder on its way to the core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

class CoreResults {
  public:
    // The codes the core's interface documents.
    static bool documented(std::uint32_t code);
    // Puts the recording table in place for the GUI's calls and the program's own coreCall ones.
    static void install();
    // Called from any thread, for every recorded call.
    static void record(const char* operation, std::uint32_t code);

    static std::uint64_t calls();
    static std::uint64_t failures();  // calls that returned another code than 0
    // "operation returned code" for each call whose code is not documented, since the last take.
    static std::vector<std::string> takeUndocumented();
    // How often each code came back, by code (codes above 63 count in the last entry).
    static std::vector<std::uint64_t> byCode();
};

}  // namespace soak
