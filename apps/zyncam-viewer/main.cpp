// zyncam-viewer: the demo host. It binds the first camera of the bus, opens the camera settings
// window over its own main window and runs until that is closed. With --screenshots DIR it walks
// every page of the settings window, writes a PNG of each into DIR and exits; without a display it
// runs on Qt's offscreen platform.
//
// It is a host like any other: the camera context comes from the SDK (libzynvistrel.so) and the
// windows from the GUI library's C exports (libzynvistrelgui.so).
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

namespace {

int usage() {
    std::fprintf(stderr, "usage: zyncam-viewer [--screenshots DIR]\n");
    return 2;
}

// The settings window: the top-level window the GUI library made, titled after the camera.
QWidget* settingsWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == title) return w;
    }
    return nullptr;
}

QString fileNameOf(int index, const QString& title) {
    QString name = title;
    for (QChar& c : name) {
        if (!c.isLetterOrNumber()) c = '-';
    }
    return QString("%1-%2.png").arg(index, 2, 10, QChar('0')).arg(name.toLower());
}

// Selects each page's item in the window's tree as the user would and writes the window as a PNG.
int writeScreenshots(const QString& dir, const QString& title) {
    QApplication::processEvents();
    QWidget* window = settingsWindow(title);
    if (!window) {
        std::fprintf(stderr, "zyncam-viewer: the settings window did not open\n");
        return 1;
    }
    auto* tree = window->findChild<QTreeWidget*>();
    if (!tree) {
        std::fprintf(stderr, "zyncam-viewer: the settings window has no page tree\n");
        return 1;
    }
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "zyncam-viewer: cannot make %s\n", qPrintable(dir));
        return 1;
    }
    int written = 0;
    // A page may tell the user something as it opens (a register the camera lacks, say). Nobody
    // answers on a tour, so each such box is pictured as the user would see it, then dismissed.
    QTimer dismisser;
    dismisser.setInterval(20);
    QObject::connect(&dismisser, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        const QString path = QDir(dir).filePath(fileNameOf(written + 1, box->windowTitle().isEmpty() ? QString("message")
                                                                                    : "message-" + box->windowTitle()));
        if (box->grab().save(path)) {
            std::printf("%s\n", qPrintable(path));
            ++written;
        }
        if (auto* dialog = qobject_cast<QDialog*>(box)) {
            dialog->reject();
        } else {
            box->close();
        }
    });
    dismisser.start();
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = tree->topLevelItem(c);
        for (int i = 0; i < category->childCount(); ++i) {
            QTreeWidgetItem* item = category->child(i);
            tree->setCurrentItem(item);
            QApplication::processEvents();
            const QString path = QDir(dir).filePath(fileNameOf(written + 1, item->text(0)));
            if (!window->grab().save(path)) {
                std::fprintf(stderr, "zyncam-viewer: cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%s\n", qPrintable(path));
            ++written;
        }
    }
    return written > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QString screenshots;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc) {
            screenshots = QString::fromLocal8Bit(argv[++i]);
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

    ZYNCameraContext* camera = nullptr;
    if (vistrelCreateContext(&camera) != VistrelOk) {
        std::fprintf(stderr, "zyncam-viewer: no camera context\n");
        return 1;
    }
    const VistrelResult bound = vistrelInitialize(camera, 0);
    CameraInfo info{};
    if (bound != VistrelOk || vistrelGetCameraInfo(camera, &info) != VistrelOk) {
        std::fprintf(stderr, "zyncam-viewer: no camera on the bus (error code %u)\n", bound);
        vistrelDestroyContext(camera);
        return 1;
    }
    GuiContext gui = nullptr;
    if (zyncamguiCreateContext(&gui) != GuiOk || zyncamguiInitializeSettingsDialog(gui, camera) != GuiOk) {
        std::fprintf(stderr, "zyncam-viewer: the settings window cannot be made\n");
        vistrelDestroyContext(camera);
        return 1;
    }

    QWidget host;
    host.setWindowTitle("zyncam-viewer");
    auto* layout = new QHBoxLayout(&host);  // NOLINT(cppcoreguidelines-owning-memory): Qt parent owns it
    auto* settings = new QPushButton("Camera Settings", &host);
    layout->addWidget(settings);
    QObject::connect(settings, &QPushButton::clicked,
                     [&] { zyncamguiToggleSettingsWindowState(gui, &host); });
    host.show();

    int result = 0;
    const GuiResult opened = zyncamguiToggleSettingsWindowState(gui, &host);
    if (opened != GuiOk) {
        std::fprintf(stderr, "zyncam-viewer: the settings window did not open (%u)\n", opened);
        result = 1;
    } else if (!screenshots.isEmpty()) {
        const QString title = QString("%1 (%2)").arg(info.modelName).arg(info.serialNumber);
        result = writeScreenshots(screenshots, title);
    } else {
        result = app.exec();
    }
    zyncamguiDestroyContext(gui);
    vistrelDestroyContext(camera);
    return result;
}
