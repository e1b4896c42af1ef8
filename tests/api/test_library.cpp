// libzynvistrelgui.so as hosts load it: the thirteen C exports and nothing else, a versioned soname
// and the project's version record.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "os/moduleversion.h"

namespace {

const char* const kExports[] = {
    "zyncamguiCreateContext",
    "zyncamguiDestroyContext",
    "zyncamguiShowCameraSelectionModal",
    "zyncamguiCreateSettingsDialog",
    "zyncamguiInitializeSettingsDialog",
    "zyncamguiToggleSettingsWindowState",
    "zyncamguiGetSettingsWindowState",
    "zyncamguiSetSettingsWindowHelpPrefix",
    "zyncamguiShowInfoDlg",
    "zyncamguiCreateGraphWindow",
    "zyncamguiToggleGraphWindowState",
    "zyncamguiUpdateGraphWindowImage",
    "zyncamguiGetGraphWindowState",
};

// The dynamic symbols the file defines, as nm lists them.
std::set<std::string> definedSymbols(const std::string& path) {
    std::set<std::string> out;
    const std::string command = "nm -D --defined-only " + path;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get())) {
        char type = 0;
        char name[900];
        if (std::sscanf(line, "%*s %c %899s", &type, name) == 2 &&
            (type == 'T' || type == 'D' || type == 'B')) {
            out.insert(name);
        }
    }
    return out;
}

TEST(Library, ExportsExactlyTheThirteenFunctions) {
    const std::set<std::string> symbols = definedSymbols(ZYN_GUI_LIBRARY);
    EXPECT_EQ(symbols, std::set<std::string>(std::begin(kExports), std::end(kExports)));
}

TEST(Library, LoadsAndResolvesEveryExport) {
    void* library = dlopen(ZYN_GUI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : kExports) EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_ZN14PropertyManager10refreshAllERN7toolkit6WindowE"), nullptr);
    dlclose(library);
}

TEST(Library, CarriesTheProjectVersionUnderAVersionedName) {
    const os::ModuleVersion v = os::moduleVersion(ZYN_GUI_LIBRARY);
    EXPECT_EQ(v, (os::ModuleVersion{ZYN_VERSION_MAJOR, ZYN_VERSION_MINOR, ZYN_VERSION_PATCH, 0}));
    const std::string path = ZYN_GUI_LIBRARY;
    EXPECT_NE(path.find("libzynvistrelgui.so." + std::to_string(ZYN_VERSION_MAJOR)), std::string::npos);
}

}  // namespace
