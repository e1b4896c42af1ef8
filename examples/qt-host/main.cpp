// A minimal Qt host of the camera SDK and the camera-configuration GUI library.
//
//   qt-host [--auto-close]
//
// Its main window passes itself (a QWidget*) as the parent of the GUI library's windows: one button runs
// the camera selection dialog, another opens or closes the camera settings window. The GUI library
// runs on this QApplication's thread and event loop. --auto-close walks both once by itself and exits,
// for runs without anybody at the screen (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

namespace {

class HostWindow : public QMainWindow {
  public:
    HostWindow(ZYNCameraContext* camera, GuiContext gui) : camera_(camera), gui_(gui) {
        setWindowTitle("Qt host");
        auto* body = new QWidget(this);
        auto* layout = new QVBoxLayout(body);
        auto* select = new QPushButton("Select camera...", body);
        auto* settings = new QPushButton("Camera settings", body);
        layout->addWidget(select);
        layout->addWidget(settings);
        setCentralWidget(body);
        connect(select, &QPushButton::clicked, this, [this] { selectCamera(); });
        connect(settings, &QPushButton::clicked, this, [this] { toggleSettings(); });
    }

    GuiResult selectCamera() {
        std::uint32_t serial = 0;
        std::intptr_t result = 0;
        const GuiResult g = zyncamguiShowCameraSelectionModal(gui_, camera_, &serial, &result);
        std::printf("selection dialog: code %u, result %ld, serial %u\n", g, static_cast<long>(result), serial);
        if (g == GuiOk && serial != 0 && vistrelInitializeFromSerialNumber(camera_, serial) == VistrelOk)
            zyncamguiCreateSettingsDialog(gui_, 0, camera_);  // the pages follow the new camera
        return g;
    }

    // The window handle the library takes is this window's QWidget*.
    GuiResult toggleSettings() { return zyncamguiToggleSettingsWindowState(gui_, static_cast<QWidget*>(this)); }

    std::uint32_t settingsShown() const {
        std::uint32_t shown = 0;
        zyncamguiGetSettingsWindowState(gui_, &shown);
        return shown;
    }

  private:
    ZYNCameraContext* camera_;
    GuiContext gui_;
};

// Closes whatever modal dialog is up once the nested loop of the dialog runs.
void rejectModalSoon() {
    QTimer::singleShot(200, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        else rejectModalSoon();
    });
}

// The walk of --auto-close: the selection dialog, then the settings window open and closed.
int walk(HostWindow& window) {
    rejectModalSoon();
    if (window.selectCamera() != GuiOk) return 1;
    if (window.toggleSettings() != GuiOk || window.settingsShown() != 1) {
        std::fprintf(stderr, "qt-host: the settings window did not open\n");
        return 1;
    }
    QApplication::processEvents();
    std::printf("settings window open\n");
    if (window.toggleSettings() != GuiOk || window.settingsShown() != 0) {
        std::fprintf(stderr, "qt-host: the settings window did not close\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool autoClose = argc > 1 && std::strcmp(argv[1], "--auto-close") == 0;

    ZYNCameraContext* camera = nullptr;
    if (vistrelCreateContext(&camera) != VistrelOk) return 1;
    GuiContext gui = nullptr;
    int rc = 1;
    if (const VistrelResult r = vistrelInitialize(camera, 0); r != VistrelOk) {
        std::fprintf(stderr, "qt-host: no camera to bind (%u)\n", r);
    } else if (zyncamguiCreateContext(&gui) == GuiOk && zyncamguiCreateSettingsDialog(gui, 0, camera) == GuiOk) {
        HostWindow window(camera, gui);
        window.show();
        if (autoClose) {
            QTimer::singleShot(0, [&] {
                rc = walk(window);
                QApplication::quit();
            });
            app.exec();
        } else {
            rc = app.exec();
        }
        // The settings window is the GUI context's: it goes before the host's window.
        zyncamguiDestroyContext(gui);
        gui = nullptr;
    }
    if (gui) zyncamguiDestroyContext(gui);
    vistrelDestroyContext(camera);
    return rc;
}
