// libzynvistrelgui.so as hosts load it: the thirteen C exports and nothing else, a versioned soname
// and the project's version record.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "hostprocess.h"
#include "os/moduleversion.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

const char* const kExports[] = {
    "zyncamguiAttachNativeWindow",
    "zyncamguiEndModal",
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

TEST(Library, ExportsExactlyTheThirteenFunctionsAndTheExtension) {
    const std::set<std::string> symbols = hosttest::definedSymbols(ZYN_GUI_LIBRARY, "TDB");
    EXPECT_EQ(symbols, std::set<std::string>(std::begin(kExports), std::end(kExports)));
}

// Qt's core library needs libb2, which needs the OpenMP runtime, whose constructor keeps a CPU set
// (8 bytes) for the process's life, referred to from its own data only. Once dlclose has unmapped
// that chain, the leak checker at exit sees a block nothing refers to, allocated from a library no
// longer mapped (so no suppression can name it). Qt's core is therefore loaded first, what its load
// allocates is not counted, and it is unloaded last; the GUI library's own load and unload are checked.
void* loadQtCore() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler loading;
#endif
    return dlopen(ZYN_QT_CORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
}

TEST(Library, LoadsAndResolvesEveryExport) {
    void* qtCore = loadQtCore();
    ASSERT_NE(qtCore, nullptr) << dlerror();
    void* library = dlopen(ZYN_GUI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : kExports) EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_ZN14PropertyManager10refreshAllERN7toolkit6WindowE"), nullptr);
    dlclose(library);
    dlclose(qtCore);
}

template <typename F>
F* symbol(void* library, const char* name) {
    return reinterpret_cast<F*>(dlsym(library, name));
}

// A host that loaded the GUI library at run time unloads it with both windows open: the library's
// thread takes them down and ends; the camera context, the SDK's, stays the host's. Qt's widgets stay
// loaded, as the thread sanitizer cannot follow libraries it watches being unloaded.
TEST(Unloading, WithWindowsOpenLeavesNoThreadBehind) {
    hosttest::privateBus();
    void* qtCore = loadQtCore();
    ASSERT_NE(dlopen(ZYN_QT_WIDGETS_LIBRARY, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
    void* sdk = dlopen(ZYN_SDK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sdk, nullptr) << dlerror();
    ZYNCameraContext* camera = nullptr;
    ASSERT_EQ(symbol<decltype(vistrelCreateContext)>(sdk, "vistrelCreateContext")(&camera), 0u);
    ASSERT_EQ(symbol<decltype(vistrelInitialize)>(sdk, "vistrelInitialize")(camera, 0), 0u);
    const std::size_t threadsBefore = hosttest::threadCount();

    void* library = dlopen(ZYN_GUI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    GuiContext gui = nullptr;
    GuiWindowHandle parent = nullptr;
    std::uint32_t shown = 0;
    ASSERT_EQ(symbol<decltype(zyncamguiCreateContext)>(library, "zyncamguiCreateContext")(&gui), 0u);
    ASSERT_EQ(symbol<decltype(zyncamguiAttachNativeWindow)>(library, "zyncamguiAttachNativeWindow")(
                  gui, ZYN_GUI_NO_OWNER, &parent),
              0u);
    ASSERT_EQ(symbol<decltype(zyncamguiCreateSettingsDialog)>(library, "zyncamguiCreateSettingsDialog")(
                  gui, 0, camera),
              0u);
    ASSERT_EQ(symbol<decltype(zyncamguiToggleSettingsWindowState)>(
                  library, "zyncamguiToggleSettingsWindowState")(gui, parent),
              0u);
    ASSERT_EQ(symbol<decltype(zyncamguiCreateGraphWindow)>(library, "zyncamguiCreateGraphWindow")(gui), 0u);
    ASSERT_EQ(symbol<decltype(zyncamguiToggleGraphWindowState)>(library, "zyncamguiToggleGraphWindowState")(
                  gui, parent),
              0u);
    ASSERT_EQ(symbol<decltype(zyncamguiGetSettingsWindowState)>(library, "zyncamguiGetSettingsWindowState")(
                  gui, &shown),
              0u);
    ASSERT_EQ(shown, 1u);
    EXPECT_GT(hosttest::threadCount(), threadsBefore);

    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(hosttest::threadCountSettlingAt(threadsBefore), threadsBefore);
    EXPECT_EQ(symbol<decltype(vistrelDestroyContext)>(sdk, "vistrelDestroyContext")(camera), 0u);
    dlclose(sdk);
    dlclose(qtCore);
}

TEST(Library, CarriesTheProjectVersionUnderAVersionedName) {
    const os::ModuleVersion v = os::moduleVersion(ZYN_GUI_LIBRARY);
    EXPECT_EQ(v, (os::ModuleVersion{ZYN_VERSION_MAJOR, ZYN_VERSION_MINOR, ZYN_VERSION_PATCH, 0}));
    const std::string path = ZYN_GUI_LIBRARY;
    EXPECT_NE(path.find("libzynvistrelgui.so." + std::to_string(ZYN_VERSION_MAJOR)), std::string::npos);
}

}  // namespace
