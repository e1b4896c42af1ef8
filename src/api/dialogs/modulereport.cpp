#include "api/dialogs/modulereport.h"

#include <zyn/zynvistrelgui.h>

#include "api/dialogs/zynmoduleversion.h"
#include "os/moduleversion.h"
#include "ui/settings/coreoperations.h"

std::vector<std::string> ModuleReport::familyLibraries(std::uint32_t family) {
    switch (family) {
        case GuiFamilyVistrel:
            return {"libzynvistrel.so", "libzynvistrelgui.so"};
        case GuiFamilyStereo:
            return {"libtrivantel.so", "libtrivantelgui.so", "libstervano.so"};
        case GuiFamilySpherical:
            return {"liborbinax.so", "liborbinaxgui.so"};
        default:
            return {};
    }
}

std::string ModuleReport::commandLine(const std::string& programPath) {
    if (programPath.empty()) return {};
    // text() points into this object, so the object must live until the string is built.
    ZYNModuleVersion version(programPath);
    return "Command line: " + programPath + " " + version.text() + "\r\n";
}

std::string ModuleReport::compose(std::uint32_t family, ZYNCameraContext* camera) {
    std::string report = commandLine(os::programPath());
    for (const std::string& library : familyLibraries(family)) {
        ZYNModuleVersion version(library);
        report += library + "\t" + version.text() + "\r\n";
    }
    if (camera) {
        if (const char* driverVersion =
                settings::coreCallOr<const char*>(nullptr, &settings::CoreOps::GetDriverVersion, camera)) {
            const char* driverName =
                settings::coreCallOr<const char*>(nullptr, &settings::CoreOps::GetDriverName, camera);
            report +=
                std::string("Driver: ") + (driverName ? driverName : "") + "\t" + driverVersion + "\r\n";
        }
    }
    return report;
}

std::string ModuleReport::withExtraText(const char* extraText, const std::string& report) {
    // Only null counts as no text; an empty string still puts two line ends before the report.
    if (!extraText) return report;
    return std::string(extraText) + "\r\n\r\n" + report;
}
