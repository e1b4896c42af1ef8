// zyncam-viewer: the demo host. It asks which camera to use with the GUI library's selection
// dialog, binds the settings window to it, starts the camera and shows its live image; a menu opens
// the settings window, the graph window (fed with every frame) and the version dialog.
// With --tour DIR (alias --screenshots DIR) it walks every window and page of every camera of the bus
// with scripted input, writes a PNG of each and an index.html into DIR and exits; without a display it
// runs on Qt's offscreen platform.
//
// It is a host like any other: the camera context comes from the SDK (libzynvistrel.so) and the
// windows from the GUI library's C exports (libzynvistrelgui.so).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "tour.h"
#include "viewerwindow.h"

#ifndef ZYN_HELP_DIR
#define ZYN_HELP_DIR "/usr/local/share/zynvistrel/help"
#endif

namespace {

int usage() {
    std::fprintf(stderr, "usage: zyncam-viewer [--tour DIR | --screenshots DIR]\n");
    return 2;
}

// The HTML help pages: next to an installed viewer, where the project installs them, or in the
// source tree of a build that is not installed. Empty when none exists.
QString helpFolder() {
    const QString app = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        QDir(app).absoluteFilePath("../share/zynvistrel/help"),
        QString(ZYN_HELP_DIR),
#ifdef ZYN_HELP_SOURCE_DIR
        QString(ZYN_HELP_SOURCE_DIR),
#endif
    };
    for (const QString& c : candidates) {
        // The pages name their topics from the folder on ("/Topology.html"): the prefix is the bare folder.
        if (QFileInfo::exists(QDir(c).filePath("General Settings.html"))) return QDir(c).canonicalPath();
    }
    return {};
}

// The contexts are destroyed in order on every way out: the GUI's before the camera's.
struct Contexts {
    ZYNCameraContext* camera = nullptr;
    GuiContext gui = nullptr;
    ~Contexts() {
        if (gui) zyncamguiDestroyContext(gui);
        if (camera) vistrelDestroyContext(camera);
    }
};

// One camera: the selection dialog, contexts bound to the camera chosen, and its window until the user
// closes it or the tour has walked it. 0 on success.
int runCamera(Tour* tour) {
    Contexts ctx;
    if (vistrelCreateContext(&ctx.camera) != VistrelOk) {
        std::fprintf(stderr, "zyncam-viewer: no camera context\n");
        return 1;
    }
    if (zyncamguiCreateContext(&ctx.gui) != GuiOk) {
        std::fprintf(stderr, "zyncam-viewer: no GUI context\n");
        return 1;
    }
    const QString help = helpFolder();
    if (!help.isEmpty()) zyncamguiSetSettingsWindowHelpPrefix(ctx.gui, help.toUtf8().constData());
    if (tour) std::printf("help pages: %s\n", help.isEmpty() ? "none found" : qPrintable(help));

    // A bus description that could not be used leaves the bus without (some of) its cameras: say why before
    // the user meets an empty or short list.
    std::string busError(vistrelGetBusLoadError(nullptr, 0) + 1, '\0');
    busError.resize(vistrelGetBusLoadError(busError.data(), static_cast<uint32_t>(busError.size())));
    if (!busError.empty()) {
        std::fprintf(stderr, "zyncam-viewer: %s\n", busError.c_str());
        QMessageBox::critical(nullptr, "Camera bus",
                              QString("The camera bus could not be set up as described:\n\n%1")
                                  .arg(QString::fromStdString(busError)));
    }

    uint32_t serial = 0;
    intptr_t answer = 0;
    const GuiResult chosen = zyncamguiShowCameraSelectionModal(ctx.gui, ctx.camera, &serial, &answer);
    if (chosen != GuiOk) {
        std::fprintf(stderr, "zyncam-viewer: the camera selection dialog failed (%u)\n", chosen);
        return 1;
    }
    if (serial == 0) {
        // Cancelled, or an empty bus: nothing to show. A tour always chooses one, so that is a fault.
        std::fprintf(stderr, "zyncam-viewer: no camera chosen\n");
        return tour ? 1 : 0;
    }
    const VistrelResult bound = vistrelInitializeFromSerialNumber(ctx.camera, serial);
    CameraInfo info{};
    if (bound != VistrelOk || vistrelGetCameraInfo(ctx.camera, &info) != VistrelOk) {
        std::fprintf(stderr, "zyncam-viewer: camera %u cannot be bound (error code %u)\n", serial, bound);
        return 1;
    }
    const GuiResult made = zyncamguiInitializeSettingsDialog(ctx.gui, ctx.camera);
    if (made != GuiOk) {
        std::fprintf(stderr, "zyncam-viewer: the settings window cannot be made (%u)\n", made);
        return 1;
    }

    int result = 0;
    {
        ViewerWindow window(ctx.camera, ctx.gui, info);
        window.show();
        const bool started = window.startCamera();
        if (tour) {
            result = started && tour->walk(window) ? 0 : 1;
            window.shutdown();
            std::printf("zyncam-viewer: camera %u: %llu frames grabbed\n", serial,
                        static_cast<unsigned long long>(window.frames()));
        } else {
            result = QApplication::exec();
            window.shutdown();
        }
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QString tourDir;
    for (int i = 1; i < argc; ++i) {
        if ((std::strcmp(argv[i], "--tour") == 0 || std::strcmp(argv[i], "--screenshots") == 0) &&
            i + 1 < argc) {
            tourDir = QString::fromLocal8Bit(argv[++i]);
        } else {
            return usage();
        }
    }
    // Qt has no display to fall back from: without one, pick the offscreen platform ourselves.
    auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return !value || !*value;
    };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);

    std::unique_ptr<Tour> tour;
    if (!tourDir.isEmpty()) {
        tour = std::make_unique<Tour>(tourDir);
        if (!tour->begin()) return 1;
    }

    // A tour walks every camera of the bus: each round asks the selection dialog again, which the tour
    // answers with the next camera, and binds fresh contexts to it.
    int result = 0;
    do {
        result = runCamera(tour.get());
    } while (result == 0 && tour && tour->moreCameras());
    if (tour) {
        if (!tour->finish()) result = 1;
        std::printf("zyncam-viewer: %d pictures\n", tour->pictures());
    }
    return result;
}
