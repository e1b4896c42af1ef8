#include "viewerwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <cstdio>

#include "capturethread.h"

ViewerWindow::ViewerWindow(ZYNCameraContext* camera, GuiContext gui, const CameraInfo& info)
    : camera_(camera), gui_(gui), info_(info), live_(new QLabel(this)) {
    setWindowTitle(QString("zyncam-viewer - %1").arg(settingsTitle()));
    live_->setAlignment(Qt::AlignCenter);
    live_->setMinimumSize(320, 240);
    live_->setText("Waiting for the first frame");
    setCentralWidget(live_);

    QMenu* cameraMenu = menuBar()->addMenu("&Camera");
    cameraMenu->addAction("&Settings...", this, [this] { toggleSettings(); });
    cameraMenu->addAction("&Graphs...", this, [this] { toggleGraphs(); });
    cameraMenu->addSeparator();
    cameraMenu->addAction("&Quit", QKeySequence::Quit, this, [this] { close(); });
    QMenu* helpMenu = menuBar()->addMenu("&Help");
    helpMenu->addAction("&Version Information...", this, [this] { showVersion(); });
    statusBar()->showMessage(settingsTitle());
    resize(720, 560);

    // The graph window's pages exist from the start; the menu only opens and closes the window.
    zyncamguiCreateGraphWindow(gui_);
    capture_ = std::make_unique<CaptureThread>(camera_, gui_, [this](const QImage& p) { frameArrived(p); });
}

ViewerWindow::~ViewerWindow() {
    shutdown();
}

QString ViewerWindow::settingsTitle() const {
    return QString("%1 (%2)").arg(info_.modelName).arg(info_.serialNumber);
}

bool ViewerWindow::startCamera() {
    if (started_) return true;
    const VistrelResult r = vistrelStartLockLatest(camera_);
    if (r != VistrelOk) {
        std::fprintf(stderr, "zyncam-viewer: the camera did not start (error code %u)\n", r);
        live_->setText(QString("The camera did not start (error code %1)").arg(r));
        return false;
    }
    started_ = true;
    capture_->start();
    return true;
}

void ViewerWindow::shutdown() {
    if (capture_) capture_->stop();
    if (started_) {
        vistrelStop(camera_);
        started_ = false;
    }
    uint32_t shown = 0;
    if (zyncamguiGetGraphWindowState(gui_, &shown) == GuiOk && shown)
        zyncamguiToggleGraphWindowState(gui_, this);
    if (zyncamguiGetSettingsWindowState(gui_, &shown) == GuiOk && shown)
        zyncamguiToggleSettingsWindowState(gui_, this);
}

GuiResult ViewerWindow::toggleSettings() {
    return zyncamguiToggleSettingsWindowState(gui_, this);
}

GuiResult ViewerWindow::toggleGraphs() {
    return zyncamguiToggleGraphWindowState(gui_, this);
}

GuiResult ViewerWindow::showVersion() {
    const QByteArray extra = QString("zyncam-viewer, showing %1").arg(settingsTitle()).toUtf8();
    return zyncamguiShowInfoDlg(gui_, camera_, this, extra.constData());
}

std::uint64_t ViewerWindow::frames() const {
    return capture_ ? capture_->frames() : 0;
}

void ViewerWindow::closeEvent(QCloseEvent* event) {
    shutdown();
    event->accept();
    // The main window is the application: closing it ends the event loop even if a window of the
    // library's own (a message box over a page, say) is still about.
    QCoreApplication::quit();
}

void ViewerWindow::frameArrived(const QImage& picture) {
    {
        std::lock_guard<std::mutex> lock(latestMutex_);
        latest_ = picture;
    }
    // One pending update at a time: a slow window skips frames instead of queueing them.
    if (pending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this, [this] { showLatest(); }, Qt::QueuedConnection);
}

void ViewerWindow::showLatest() {
    QImage picture;
    {
        std::lock_guard<std::mutex> lock(latestMutex_);
        picture.swap(latest_);
    }
    pending_ = false;
    if (picture.isNull()) return;
    live_->setPixmap(
        QPixmap::fromImage(picture).scaled(live_->size(), Qt::KeepAspectRatio, Qt::FastTransformation));
    ++shown_;
    statusBar()->showMessage(QString("%1  %2 x %3  frame %4")
                                 .arg(settingsTitle())
                                 .arg(picture.width())
                                 .arg(picture.height())
                                 .arg(frames()));
}
