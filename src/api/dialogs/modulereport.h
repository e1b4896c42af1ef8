// The module report support staff ask for: the host program, the SDK libraries of a GUI family and
// the bus driver, each with its version, one line each ("\r\n" line ends, as the edits show them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

class ModuleReport {
  public:
    // The libraries listed for a family code (enum GuiFamily); none for an unknown code.
    static std::vector<std::string> familyLibraries(std::uint32_t family);
    // camera may be null or not initialised: then there is no driver line.
    static std::string compose(std::uint32_t family, ZYNCameraContext* camera);
    // The host program's line alone, for a program file (empty path: no line).
    static std::string commandLine(const std::string& programPath);
    // What the version dialog shows: "%s\r\n\r\n%s" of the extra text and the report, or the report
    // alone when there is no extra text.
    static std::string withExtraText(const char* extraText, const std::string& report);
};
