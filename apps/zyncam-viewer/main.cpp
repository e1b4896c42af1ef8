// zyncam-viewer: the camera tool. It opens the camera asked for, the one used last, or the one
// chosen in the GUI library's selection dialog, binds the settings window to it and shows its live
// image with a measuring status bar, zoom, snapshots and recordings; menus switch cameras and open
// the settings window, the graph window (fed with every frame) and the version dialog.
// With --snapshot FILE or --record FILE it does one job without a window and exits with a status.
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
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <memory>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "errortext.h"
#include "headless.h"
#include "recorder.h"
#include "snapshot.h"
#include "tour.h"
#include "viewerwindow.h"

#ifndef ZYN_HELP_DIR
#define ZYN_HELP_DIR "/usr/local/share/zynvistrel/help"
#endif

namespace {

// Why the camera with this serial number cannot be shown: a serial number the bus lacks is said as
// such, as zyncam says it, else the core's code.
void reportUnbound(std::uint32_t serial, VistrelResult bound) {
    if (!cli::onBus(serial))
        std::fprintf(stderr, "zyncam-viewer: no camera with serial number %u is on the bus ('zyncam list' shows them)\n",
                     serial);
    else
        std::fprintf(stderr, "zyncam-viewer: camera %u cannot be bound: %s\n", serial, cli::resultText(bound).c_str());
}

constexpr const char* kHelp =
    "usage: zyncam-viewer [OPTION]...\n"
    "Shows the live image of a camera of the bus, measures its stream, takes snapshots and records.\n"
    "\n"
    "  --camera SERIAL      use the camera with this serial number (else the last one used, else ask)\n"
    "  --snapshot FILE      write one frame to FILE (.png, .tif, .pgm or .ppm) and exit\n"
    "  --record FILE        record to FILE (.mkv: lossless FFV1; .mp4: H.264) and exit\n"
    "  --frames N           with --record: stop after N frames\n"
    "  --duration SECONDS   with --record: stop after SECONDS of the camera's time\n"
    "  --snapshot-folder DIR  the folder for snapshots taken in the window, remembered (else the\n"
    "                       first snapshot asks for it)\n"
    "  --tour DIR           picture every window and page as PNG files in DIR and exit\n"
    "                       (alias --screenshots DIR)\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "PNG and TIFF keep 16-bit samples; .pgm and .ppm are the raw files `zyncam grab` writes (PGM for\n"
    "grey frames, PPM for colour ones, whichever of the two is asked for).\n"
    "--snapshot and --record open no window; they exit with status 0 when the file is complete and 1\n"
    "when it is not (no such camera, an unwritable file, a full disk, a camera that left the bus).\n"
    "Without a display the viewer runs on Qt's offscreen platform.\n"
    "\n"
    "Example:\n"
    "  zyncam-viewer --camera 7100001 --record run.mkv --frames 100\n";

int usage(const char* why) {
    if (why) std::fprintf(stderr, "zyncam-viewer: %s\n", why);
    std::fprintf(stderr, "Try 'zyncam-viewer --help' for more information.\n");
    return 2;
}

bool parseCount(const char* text, unsigned long long max, unsigned long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(text, &end, 10);
    return *text && *text != '-' && !*end && errno == 0 && out <= max;
}

bool parseSeconds(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return *text && !*end && std::isfinite(out) && out > 0 && out <= 1e6;
}

bool cameraOnBus(std::uint32_t serial) {
    std::vector<CameraInfo> cameras(64);
    std::uint32_t count = static_cast<std::uint32_t>(cameras.size());
    if (vistrelEnumerateCameras(cameras.data(), &count) != VistrelOk) return false;
    for (std::uint32_t i = 0; i < count && i < cameras.size(); ++i)
        if (cameras[i].serialNumber == serial) return true;
    return false;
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

// What the command line asked for.
struct Request {
    HeadlessJob job;
    QString snapshotFolder;
    unsigned long long serial = 0;
    bool haveSerial = false;
    bool headless = false;
};

// One camera: contexts bound to the camera asked for, used last or chosen, and its window until the
// user closes it or the tour has walked it (or the headless job's result). 0 on success.
int runCamera(const Request& request, Tour* tour) {
    const HeadlessJob& job = request.job;
    const unsigned long long serialArg = request.serial;
    const bool haveSerial = request.haveSerial;
    const bool headless = request.headless;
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
        if (!headless)
            QMessageBox::critical(nullptr, "Camera bus",
                                  QString("The camera bus could not be set up as described:\n\n%1")
                                      .arg(QString::fromStdString(busError)));
    }

    if (headless) {
        const auto serial = static_cast<std::uint32_t>(serialArg);
        const VistrelResult bound = vistrelInitializeFromSerialNumber(ctx.camera, serial);
        if (bound != VistrelOk) {
            reportUnbound(serial, bound);
            return 1;
        }
        return runHeadless(ctx.camera, job);
    }

    // The camera: the one asked for, else the one used last when it is on the bus, else the user's
    // choice. A tour always asks, so that it pictures the selection dialog.
    std::uint32_t serial = static_cast<std::uint32_t>(serialArg);
    if (!haveSerial && !tour) {
        const std::uint32_t last = QSettings().value("camera/serial", 0u).toUInt();
        if (last && cameraOnBus(last)) serial = last;
    }
    if (serial == 0) {
        intptr_t answer = 0;
        const GuiResult chosen = zyncamguiShowCameraSelectionModal(ctx.gui, ctx.camera, &serial, &answer);
        if (chosen != GuiOk) {
            std::fprintf(stderr, "zyncam-viewer: the camera selection dialog failed (%u)\n", chosen);
            return 1;
        }
    }
    const VistrelResult bound = vistrelInitializeFromSerialNumber(ctx.camera, serial);
    CameraInfo info{};
    if (bound != VistrelOk || vistrelGetCameraInfo(ctx.camera, &info) != VistrelOk) {
        reportUnbound(serial, bound);
        return 1;
    }
    const GuiResult made = zyncamguiInitializeSettingsDialog(ctx.gui, ctx.camera);
    if (made != GuiOk) {
        std::fprintf(stderr, "zyncam-viewer: the settings window cannot be made (%u)\n", made);
        return 1;
    }

    int result = 0;
    {
        ViewerWindow window(ctx.camera, ctx.gui, info, !tour);
        if (!request.snapshotFolder.isEmpty()) window.setSnapshotFolder(request.snapshotFolder);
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
    QString snapshotFolder;
    HeadlessJob job;
    unsigned long long serialArg = 0;
    bool haveSerial = false, haveFrames = false, haveDuration = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zyncam-viewer %s\n", ZYN_VERSION_TEXT);
            return 0;
        }
        const bool takesValue = arg == "--tour" || arg == "--screenshots" || arg == "--camera" ||
                                arg == "--snapshot" || arg == "--record" || arg == "--frames" || arg == "--duration" ||
                                arg == "--snapshot-folder";
        if (!takesValue) return usage(("unknown option " + arg).c_str());
        if (i + 1 >= argc) return usage((arg + " needs a value").c_str());
        const char* value = argv[++i];
        if (arg == "--tour" || arg == "--screenshots") {
            tourDir = QString::fromLocal8Bit(value);
        } else if (arg == "--camera") {
            if (!parseCount(value, 0xFFFFFFFFull, serialArg) || serialArg == 0)
                return usage("--camera needs a serial number");
            haveSerial = true;
        } else if (arg == "--snapshot-folder") {
            snapshotFolder = QFileInfo(QString::fromLocal8Bit(value)).absoluteFilePath();
        } else if (arg == "--snapshot") {
            job.snapshot = QString::fromLocal8Bit(value);
        } else if (arg == "--record") {
            job.record = QString::fromLocal8Bit(value);
        } else if (arg == "--frames") {
            unsigned long long n = 0;
            if (!parseCount(value, 100000000ull, n) || n == 0) return usage("--frames needs a count of 1 or more");
            job.frames = n;
            haveFrames = true;
        } else {
            if (!parseSeconds(value, job.seconds)) return usage("--duration needs a number of seconds above 0");
            haveDuration = true;
        }
    }
    const bool headless = !job.snapshot.isEmpty() || !job.record.isEmpty();
    if ((haveFrames || haveDuration) && job.record.isEmpty()) return usage("--frames and --duration go with --record");
    if (!job.record.isEmpty() && !haveFrames && !haveDuration)
        return usage("--record needs --frames or --duration");
    if (!job.record.isEmpty() && !Recorder::codecForPath(job.record))
        return usage("--record writes .mkv (lossless) or .mp4 (H.264) files");
    if (!job.snapshot.isEmpty() && !snapshot::suffixes().contains(QFileInfo(job.snapshot).suffix().toLower()) &&
        QFileInfo(job.snapshot).suffix().toLower() != "tiff")
        return usage("--snapshot writes .png, .tif, .pgm or .ppm files");
    if (headless && !tourDir.isEmpty()) return usage("--tour does not go with --snapshot or --record");
    if (headless && !haveSerial) return usage("--snapshot and --record need --camera SERIAL");

    // Qt has no display to fall back from: without one, pick the offscreen platform ourselves.
    auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return !value || !*value;
    };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("zynvistrel");
    QCoreApplication::setApplicationName("zyncam-viewer");

    std::unique_ptr<Tour> tour;
    if (!tourDir.isEmpty()) {
        tour = std::make_unique<Tour>(tourDir);
        if (!tour->begin()) return 1;
    }

    if (!snapshotFolder.isEmpty() && (headless || !tourDir.isEmpty()))
        return usage("--snapshot-folder goes with the window, not with --snapshot, --record or --tour");
    Request request{job, snapshotFolder, serialArg, haveSerial, headless};
    // A tour walks every camera of the bus: each round asks the selection dialog again, which the tour
    // answers with the next camera, and binds fresh contexts to it.
    int result = 0;
    do {
        result = runCamera(request, tour.get());
    } while (result == 0 && tour && tour->moreCameras());
    if (tour) {
        if (!tour->finish()) result = 1;
        std::printf("zyncam-viewer: %d pictures\n", tour->pictures());
    }
    return result;
}
