#include "tourpictures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cstdio>

#include "imageview.h"
#include "viewerwindow.h"

namespace {

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The cursor over the view, as a mouse would put it there.
void hover(ImageView* view, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
}

}  // namespace

bool pictureCameraTool(ViewerWindow& window, const std::function<bool(QWidget*, const QString&)>& picture) {
    ImageView* view = window.view();
    bool ok = true;
    // Zoomed in 8 times about a point left of the centre, the cursor on a pixel there.
    const QPointF at(view->width() * 0.4, view->height() * 0.45);
    view->zoomAt(at, 8.0 / view->zoom());
    settle(300);
    hover(view, at);
    window.refreshStatus();
    // The status bar is in the window's picture: camera, mode, format, rate, drops, recording, pixel.
    ok &= picture(&window, QString("%1: zoomed 8:1 with the pixel readout").arg(window.windowTitle()));

    // A lossless recording into a folder that goes with the tour.
    QTemporaryDir folder;
    Recorder::Options options;
    options.path = folder.filePath("tour.mkv");
    QString error;
    view->fitToWindow();
    if (!folder.isValid() || !window.startRecording(options, &error)) {
        std::fprintf(stderr, "zyncam-viewer: the tour's recording did not start: %s\n", qPrintable(error));
        return false;
    }
    settle(1200);
    window.refreshStatus();
    ok &= picture(&window, QString("%1: recording").arg(window.windowTitle()));
    window.stopRecording();
    return ok;
}
