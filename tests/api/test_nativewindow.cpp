// A host with a native X11 window and no Qt: the library's windows made over the handle that stands
// for it are transient for that window, and an id that names no window is refused. Runs on an X server
// of its own (xvfb-run).
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "hostprocess.h"

namespace {

struct XConnection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~XConnection() { xcb_disconnect(c); }
    xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }
};

// The top-level windows (children of the root) that are marked transient for owner.
std::vector<xcb_window_t> transientsFor(const XConnection& x, xcb_window_t owner) {
    std::vector<xcb_window_t> out;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.screen()->root), nullptr), &std::free);
    if (!tree) return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(
                x.c, xcb_get_property(x.c, 0, children[i], XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
                nullptr),
            &std::free);
        if (property && xcb_get_property_value_length(property.get()) == 4 &&
            *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get())) == owner)
            out.push_back(children[i]);
    }
    return out;
}

TEST(NativeOwner, WindowsOverAnX11WindowAreTransientForItAndUnknownIdsAreRefused) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    hosttest::privateBus();
    XConnection x;
    ASSERT_EQ(xcb_connection_has_error(x.c), 0);
    const xcb_window_t host = xcb_generate_id(x.c);
    xcb_create_window(x.c, XCB_COPY_FROM_PARENT, host, x.screen()->root, 0, 0, 640, 480, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, x.screen()->root_visual, 0, nullptr);
    xcb_map_window(x.c, host);
    const xcb_window_t neverMade = xcb_generate_id(x.c);
    xcb_flush(x.c);

    ZYNCameraContext* camera = nullptr;
    ASSERT_EQ(vistrelCreateContext(&camera), 0u);
    ASSERT_EQ(vistrelInitialize(camera, 0), 0u);
    GuiContext gui = nullptr;
    ASSERT_EQ(zyncamguiCreateContext(&gui), 0u);
    GuiWindowHandle parent = nullptr;
    EXPECT_EQ(zyncamguiAttachNativeWindow(gui, neverMade, &parent), 7u);
    EXPECT_EQ(zyncamguiAttachNativeWindow(gui, 0x1ffffffffull, &parent), 7u);  // wider than an X id
    ASSERT_EQ(zyncamguiAttachNativeWindow(gui, host, &parent), 0u);
    ASSERT_EQ(zyncamguiCreateSettingsDialog(gui, 0, camera), 0u);
    ASSERT_EQ(zyncamguiToggleSettingsWindowState(gui, parent), 0u);
    ASSERT_EQ(zyncamguiCreateGraphWindow(gui), 0u);
    ASSERT_EQ(zyncamguiToggleGraphWindowState(gui, parent), 0u);

    // The library's connection sets the property; wait until this one sees it.
    std::vector<xcb_window_t> transients;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         transients.size() < 2 && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        transients = transientsFor(x, host);
    EXPECT_EQ(transients.size(), 2u);  // the settings window and the graph window

    EXPECT_EQ(zyncamguiDestroyContext(gui), 0u);
    EXPECT_TRUE(transientsFor(x, host).empty());
    EXPECT_EQ(vistrelDestroyContext(camera), 0u);
}

}  // namespace
