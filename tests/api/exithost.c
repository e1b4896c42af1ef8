/* A host without Qt that ends the way hosts often do: the settings window open, the GUI context
 * destroyed with it open, then the camera context, then exit. Run under valgrind: the process's exit
 * handlers (Qt's plugins among them) must read no memory that is already freed. */
#include <stdio.h>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

int main(void) {
    ZYNCameraContext* camera = NULL;
    GuiContext gui = NULL;
    GuiWindowHandle parent = NULL;
    uint32_t shown = 0;
    if (vistrelCreateContext(&camera) != VistrelOk || vistrelInitialize(camera, 0) != VistrelOk) return 2;
    if (zyncamguiCreateContext(&gui) != GuiOk ||
        zyncamguiAttachNativeWindow(gui, ZYN_GUI_NO_OWNER, &parent) != GuiOk ||
        zyncamguiCreateSettingsDialog(gui, 0, camera) != GuiOk ||
        zyncamguiToggleSettingsWindowState(gui, parent) != GuiOk ||
        zyncamguiGetSettingsWindowState(gui, &shown) != GuiOk || shown != 1)
        return 3;
    if (zyncamguiDestroyContext(gui) != GuiOk) return 4;
    if (vistrelDestroyContext(camera) != VistrelOk) return 5;
    printf("exit-host: ended with the settings window open\n");
    return 0;
}
