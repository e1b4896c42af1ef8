/*
 * Runs the live window of one camera: a capture thread grabs frames and polls the video mode,
 * while the window's thread shows pictures, follows mode changes and drives snapshots and
 * recordings. A frame goes from frameArrived through latest_ to showLatest, and a polled mode goes
 * through polled_ to followCamera; a mutex guards each of the two hand-overs. A timer calls
 * followCamera and refreshStatus, and refreshStatus also closes ended recordings and picks up a
 * camera that comes back. startCamera and shutdown bracket the stream, and switchCamera runs
 * shutdown, binds the new camera to the same context and starts it. The camera and library
 * contexts are used until shutdown has run in the destructor, so they must outlive the window.
 */
#include "viewerwindow.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "errortext.h"
#include "imageview.h"
#include "snapshot.h"
#include "videomodes.h"

namespace {

// Used twice: for the mode poll on the capture thread and for the timer on the window's thread
// that acts on it.
constexpr int kStatusPeriodMs = 250;
// Size of the arrays handed to the enumeration; the loops over its result stop here too, whatever
// count comes back.
constexpr int kMaxCameras = 64;
// How often a lost camera is looked for on the bus.
constexpr int kLookPeriodMs = 250;

// Falls back to the home folder where the platform names no such location, so the result can serve
// as a starting folder.
QString defaultFolder(QStandardPaths::StandardLocation where) {
    const QString folder = QStandardPaths::writableLocation(where);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// A status field as wide as its text: the status bar squeezes labels to their minimum otherwise.
void setField(QLabel* label, const QString& text) {
    // The timer sets the fields again and again; unchanged text leaves the layout alone.
    if (label->text() == text) return;
    label->setText(text);
    label->setMinimumWidth(label->sizeHint().width());
}

// Minutes and seconds with the fraction cut off: 75.9 gives "01:15". There is no hours field, so
// 3700 gives "61:40".
QString elapsedText(double seconds) {
    const int total = static_cast<int>(seconds);
    return QString("%1:%2").arg(total / 60, 2, 10, QChar('0')).arg(total % 60, 2, 10, QChar('0'));
}

}  // namespace

// Builds the window without starting the camera; startCamera does that. The order matters: stored
// settings are read before the menus that show them, and the capture object exists before the
// timer runs.
ViewerWindow::ViewerWindow(ZYNCameraContext* camera, GuiContext gui, const CameraInfo& info, bool remember)
    : camera_(camera),
      gui_(gui),
      info_(info),
      remember_(remember),
      view_(new ImageView(this)),
      cameraLabel_(new QLabel(this)),
      modeLabel_(new QLabel(this)),
      formatLabel_(new QLabel(this)),
      rateLabel_(new QLabel(this)),
      droppedLabel_(new QLabel(this)),
      recordLabel_(new QLabel(this)),
      pixelLabel_(new QLabel(this)),
      statusTimer_(new QTimer(this)) {
    setCentralWidget(view_);
    snapshotFolder_ = defaultFolder(QStandardPaths::PicturesLocation);
    recordFolder_ = defaultFolder(QStandardPaths::MoviesLocation);
    if (remember_) {
        QSettings settings;
        // Whether the key is stored decides if the first snapshot from the menu asks for a folder,
        // so saveSettings writes it only after a choice.
        snapshotFolderChosen_ = settings.contains("folders/snapshots");
        snapshotFolder_ = settings.value("folders/snapshots", snapshotFolder_).toString();
        recordFolder_ = settings.value("folders/recordings", recordFolder_).toString();
        recordFrames_ = settings.value("recording/frames", 0).toULongLong();
        // A negative stored duration becomes 0, which means no limit.
        recordSeconds_ = std::max(0.0, settings.value("recording/seconds", 0.0).toDouble());
        const QString suffix = settings.value("snapshot/format", snapshotSuffix_).toString();
        // A stored suffix that the snapshot code does not list is ignored and the default stays.
        if (snapshot::suffixes().contains(suffix)) snapshotSuffix_ = suffix;
    }
    // The format menu ticks the entry equal to snapshotSuffix_, so the stored suffix has to be
    // loaded by now.
    buildMenus();
    if (remember_) {
        QSettings settings;
        const bool lossless = settings.value("recording/lossless", true).toBool();
        // Waits for buildMenus, which creates the actions. With lossless false, the lossless
        // action gets false and the other one true. setChecked does not emit triggered, so nothing
        // is saved here.
        for (QAction* a : losslessAction_->actionGroup()->actions()) a->setChecked((a == losslessAction_) == lossless);
    }

    for (QLabel* label : {cameraLabel_, modeLabel_, formatLabel_, rateLabel_, droppedLabel_, recordLabel_})
        statusBar()->addWidget(label);
    // A permanent widget stays visible while showMessage covers the ordinary fields, so the pixel
    // readout is not hidden by messages.
    statusBar()->addPermanentWidget(pixelLabel_);
    pixelLabel_->setMinimumWidth(180);
    view_->onReadout([this](const QString& text) { setField(pixelLabel_, text); });

    resize(1040, 720);
    if (remember_) {
        const QByteArray geometry = QSettings().value("window/geometry").toByteArray();
        if (!geometry.isEmpty()) restoreGeometry(geometry);
    }
    updateTitle();
    readModes();

    // The graph window's pages exist from the start; the menu only opens and closes the window.
    zyncamguiCreateGraphWindow(gui_);
    // frameArrived is called on the capture thread and may touch no widget; it hands the frame
    // over. The thread itself is started in startCamera.
    capture_ = std::make_unique<CaptureThread>(camera_, gui_, [this](const FramePtr& f) { frameArrived(f); });
    // The mode is read where the grabs read it, on the capture thread, and followed on this one.
    capture_->setPoll(
        [this] {
            ModeKey key;
            // The camera is read before the lock is taken, so the window's thread never waits on
            // the bus for polled_. A failed read keeps the last good key.
            const bool read = readModeKey(key);
            std::lock_guard lock(polledMutex_);
            if (read) polled_ = key;
            havePolled_ = havePolled_ || read;
        },
        kStatusPeriodMs);
    statusTimer_->setInterval(kStatusPeriodMs);
    QObject::connect(statusTimer_, &QTimer::timeout, this, [this] {
        // The mode is followed first, so the status line written next already names the new one.
        followCamera();
        refreshStatus();
    });
    statusTimer_->start();
    refreshStatus();
}

// Covers a window destroyed without being closed. After closeEvent the same call finds nothing
// left to stop.
ViewerWindow::~ViewerWindow() {
    shutdown();
}

// Runs in the constructor before capture_ exists, so it only connects handlers and must not call
// anything that needs the stream.
void ViewerWindow::buildMenus() {
    QToolBar* tools = addToolBar("Capture");
    tools->setObjectName("capture");
    tools->setMovable(false);

    cameraMenu_ = menuBar()->addMenu("&Camera");
    QObject::connect(cameraMenu_, &QMenu::aboutToShow, this, [this] { fillCameraMenu(); });
    // Filled once now as well, so that the Quit shortcut and the other entries exist before the
    // menu is first opened.
    fillCameraMenu();

    QMenu* capture = menuBar()->addMenu("C&apture");
    QAction* snap = capture->addAction("&Snapshot", QKeySequence::Save, this, [this] {
        QString error;
        const QString file = snapshotFromMenu(&error);
        if (file.isEmpty()) {
            statusBar()->showMessage(QString("Snapshot failed: %1").arg(error), 8000);
            QMessageBox::warning(this, "Snapshot", QString("The snapshot was not saved.\n%1").arg(error));
        } else {
            statusBar()->showMessage(QString("Saved %1").arg(file), 5000);
        }
    });
    // Being checkable, the action flips its tick on a click before toggleRecording runs; the
    // recording code then sets the tick to what really happened.
    recordAction_ = capture->addAction("&Record", QKeySequence(Qt::CTRL | Qt::Key_R), this, [this] { toggleRecording(); });
    recordAction_->setCheckable(true);
    capture->addSeparator();
    QMenu* formats = capture->addMenu("Snapshot &Format");
    auto* formatGroup = new QActionGroup(this);
    for (const QString& suffix : snapshot::suffixes()) {
        QAction* a = formats->addAction(suffix.toUpper(), this, [this, suffix] {
            snapshotSuffix_ = suffix;
            saveSettings();
        });
        a->setCheckable(true);
        a->setChecked(suffix == snapshotSuffix_);
        formatGroup->addAction(a);
    }
    QMenu* codecs = capture->addMenu("Recording &Format");
    auto* codecGroup = new QActionGroup(this);
    losslessAction_ = codecs->addAction("&Lossless (FFV1 in Matroska, .mkv)", this, [this] { saveSettings(); });
    QAction* compressed = codecs->addAction("&Compressed (H.264 in MP4, .mp4)", this, [this] { saveSettings(); });
    for (QAction* a : {losslessAction_, compressed}) {
        a->setCheckable(true);
        codecGroup->addAction(a);
    }
    losslessAction_->setChecked(true);
    capture->addAction("Recording Li&mit...", this, [this] { chooseLimits(); });
    capture->addAction("Snapshot F&older...", this, [this] { chooseFolder(true); });
    capture->addAction("Recording Fol&der...", this, [this] { chooseFolder(false); });

    QMenu* viewMenu = menuBar()->addMenu("&View");
    QAction* fit = viewMenu->addAction("&Fit to Window", QKeySequence(Qt::Key_0), this, [this] { view_->fitToWindow(); });
    QAction* actual = viewMenu->addAction("&Actual Size (1:1)", QKeySequence(Qt::Key_1), this, [this] { view_->actualSize(); });
    QAction* zoomIn = viewMenu->addAction("Zoom &In", QKeySequence::ZoomIn, this, [this] {
        // Menu zoom keeps the middle of the view in place, as there is no cursor position to zoom
        // about.
        view_->zoomAt(QPointF(view_->width() / 2.0, view_->height() / 2.0), ImageView::kStep);
    });
    QAction* zoomOut = viewMenu->addAction("Zoom &Out", QKeySequence::ZoomOut, this, [this] {
        view_->zoomAt(QPointF(view_->width() / 2.0, view_->height() / 2.0), 1 / ImageView::kStep);
    });
    viewMenu->addSeparator();
    pauseAction_ = viewMenu->addAction("&Pause", QKeySequence(Qt::Key_Space), this, [this] { setPaused(!paused_); });
    pauseAction_->setCheckable(true);
    fullScreenAction_ = viewMenu->addAction("F&ull Screen", QKeySequence::FullScreen, this,
                                            [this] { setFullScreen(!isFullScreen()); });
    fullScreenAction_->setCheckable(true);
    // QKeySequence::FullScreen has no binding on some platforms; F11 stands in there.
    if (fullScreenAction_->shortcut().isEmpty()) fullScreenAction_->setShortcut(QKeySequence(Qt::Key_F11));

    QMenu* helpMenu = menuBar()->addMenu("&Help");
    helpMenu->addAction("&Version Information...", this, [this] { showVersion(); });

    for (QAction* a : {snap, recordAction_, pauseAction_}) tools->addAction(a);
    tools->addSeparator();
    for (QAction* a : {fit, actual, zoomIn, zoomOut, fullScreenAction_}) tools->addAction(a);
}

// Rebuilds the menu from the bus whenever it is about to open, so cameras plugged in or removed
// since then show up. A failed enumeration counts as an empty bus and leaves one disabled entry.
void ViewerWindow::fillCameraMenu() {
    cameraMenu_->clear();
    // clear() removes the entries but not the group, which is a child of the menu; without this
    // line one more group would stay behind after each opening.
    delete cameraGroup_;
    std::vector<CameraInfo> cameras(kMaxCameras);
    // In and out: the room in the array going in, the number of cameras coming back.
    std::uint32_t count = kMaxCameras;
    if (vistrelEnumerateCameras(cameras.data(), &count) != VistrelOk) count = 0;
    auto* group = new QActionGroup(cameraMenu_);
    cameraGroup_ = group;
    for (std::uint32_t i = 0; i < count && i < kMaxCameras; ++i) {
        const CameraInfo& c = cameras[i];
        // Copied for the handler, because the array it comes from is gone when the entry is
        // clicked.
        const std::uint32_t serial = c.serialNumber;
        // The camera shown is chosen again when it was lost: it is bound and started anew.
        QAction* a = cameraMenu_->addAction(QString("%1 (%2)").arg(c.modelName).arg(serial), this, [this, serial] {
            if (serial != info_.serialNumber || stats().cameraLost || !started_) switchCamera(serial);
        });
        a->setCheckable(true);
        a->setChecked(serial == info_.serialNumber);
        group->addAction(a);
    }
    if (count == 0) cameraMenu_->addAction("No camera on the bus")->setEnabled(false);
    cameraMenu_->addSeparator();
    cameraMenu_->addAction("&Settings...", this, [this] { toggleSettings(); });
    cameraMenu_->addAction("&Graphs...", this, [this] { toggleGraphs(); });
    cameraMenu_->addSeparator();
    cameraMenu_->addAction("&Quit", QKeySequence::Quit, this, [this] { close(); });
}

QString ViewerWindow::settingsTitle() const {
    return QString("%1 (%2)").arg(info_.modelName).arg(info_.serialNumber);
}

void ViewerWindow::updateTitle() {
    setWindowTitle(QString("zyncam-viewer - %1").arg(settingsTitle()));
    setField(cameraLabel_, settingsTitle());
}

// Compares the fields one by one. For a fixed mode, custom and settings keep the initial values
// readModeKey gave them, so they compare equal.
bool ViewerWindow::ModeKey::operator==(const ModeKey& o) const {
    const CustomImageSettings &a = settings, &b = o.settings;
    return mode == o.mode && rate == o.rate && custom == o.custom && a.left == b.left && a.top == b.top &&
           a.width == b.width && a.height == b.height && a.bytesPerPacket == b.bytesPerPacket &&
           a.pixelFormat == b.pixelFormat;
}

// Called on the window's thread and, by the poll, on the capture thread, so it writes to nothing
// but the caller's key. After false the key may be half filled and must not be used.
bool ViewerWindow::readModeKey(ModeKey& key) const {
    key = ModeKey{};
    if (vistrelGetVideoModeAndFrameRate(camera_, &key.mode, &key.rate) != VistrelOk) return false;
    if (key.mode == VideoModeCustomImage)
        return vistrelGetCustomImageSettings(camera_, &key.custom, &key.settings) == VistrelOk;
    return true;
}

// Reads the mode at once instead of waiting for a poll. When that fails, haveKey_ is false, so
// followCamera shows the next polled key whatever it is.
void ViewerWindow::readModes() {
    ModeKey key;
    if (!readModeKey(key)) {
        mode_.clear();
        nominalRate_ = 0;
        haveKey_ = false;
        return;
    }
    showMode(key);
}

// Makes the status text and the rate hint for recordings. A fixed mode reads like "640x480 Y8 at
// 30 fps"; a custom one gets its size and pixel format appended, and no rate when the rate has no
// name.
void ViewerWindow::showMode(const ModeKey& key) {
    key_ = key;
    haveKey_ = true;
    mode_ = videoModeName(key.mode, key.custom);
    if (key.mode == VideoModeCustomImage)
        mode_ += QString(", %1 x %2 %3")
                     .arg(key.settings.width)
                     .arg(key.settings.height)
                     .arg(pixelFormatName(key.settings.pixelFormat));
    const QString rateName = frameRateName(key.rate);
    if (!rateName.isEmpty()) mode_ += QString(" at %1").arg(rateName);
    nominalRate_ = frameRateValue(key.rate);
}

QString ViewerWindow::modeText() const {
    return mode_;
}

namespace {

// Whether a frame has the shape the camera's mode gives: a fixed mode's size is in its name.
bool frameFits(const Frame& f, std::uint32_t mode, const CustomImageSettings& custom) {
    // The custom mode has no size in its name, so the frame is held against the camera's settings.
    if (mode == VideoModeCustomImage)
        return f.width == static_cast<int>(custom.width) && f.height == static_cast<int>(custom.height) &&
               f.pixelFormat == custom.pixelFormat;
    int width = 0, height = 0;
    // "640x480 Y8" gives 640 and 480. A name without a size cannot be checked and counts as
    // fitting, so it never causes a restart.
    if (std::sscanf(videoModeName(mode, 0).toLatin1().constData(), "%dx%d", &width, &height) != 2) return true;
    return f.width == width && f.height == height;
}

}  // namespace

// Acts on the last polled mode, on the window's thread. It does nothing while the stream is off or
// before the first poll since startCamera.
void ViewerWindow::followCamera() {
    if (!started_) return;
    ModeKey now;
    {
        std::lock_guard lock(polledMutex_);
        if (!havePolled_) return;
        now = polled_;
    }
    if (haveKey_ && now == key_) return;
    showMode(now);
    // Whoever changed the mode and did not start the stream anew (another program), left it sized
    // for the old mode: it is started again in the camera's mode. Frames of the new shape mean it
    // was (the settings window restarts the camera after a change).
    const FramePtr f = view_->frame();
    // With a 640x480 frame in view and a polled mode of 1280x960, the stream is restarted. Since
    // showMode has already stored the new key, the next tick finds it unchanged and does not
    // restart again.
    if (f && !frameFits(*f, now.mode, now.settings)) restartStream();
}

// Stops in the order shutdown uses, but leaves the library's windows open. started_ has to be
// cleared, or startCamera would return at once without starting anything.
void ViewerWindow::restartStream() {
    if (capture_) capture_->stop();
    vistrelStop(camera_);
    started_ = false;
    startCamera();
}

// Called from refreshStatus while the camera is lost and no recording runs. True means the camera
// was bound and is streaming again.
bool ViewerWindow::reconnectIfBack() {
    if (lastLook_.isValid() && !lastLook_.hasExpired(kLookPeriodMs)) return false;
    lastLook_.restart();
    std::vector<CameraInfo> cameras(kMaxCameras);
    std::uint32_t count = kMaxCameras;
    // A bus without cameras fails the enumeration.
    if (vistrelEnumerateCameras(cameras.data(), &count) != VistrelOk) count = 0;
    bool there = false;
    for (std::uint32_t i = 0; i < count && i < kMaxCameras; ++i) there |= cameras[i].serialNumber == info_.serialNumber;
    // Only a camera seen gone from the bus is picked up again by itself; one that is there but does
    // not deliver (stopped by its settings, say) waits to be chosen again from the Camera menu.
    if (!there) {
        missing_ = true;
        return false;
    }
    if (!missing_) return false;
    // Cleared before the attempt, so a failed one is not repeated until the camera has been seen
    // gone once more; choosing it from the menu works at any time.
    missing_ = false;
    if (!switchCamera(info_.serialNumber)) return false;
    statusBar()->showMessage(QString("Camera %1 is back on the bus: showing it again").arg(info_.serialNumber), 10000);
    return true;
}

// Safe to repeat: a running stream returns true. The capture thread starts last, once the camera
// delivers and the mode is known.
bool ViewerWindow::startCamera() {
    if (started_) return true;
    const VistrelResult r = vistrelStartLockLatest(camera_);
    if (r != VistrelOk) {
        std::fprintf(stderr, "zyncam-viewer: the camera did not start: %s\n", cli::resultText(r).c_str());
        statusBar()->showMessage(QString("The camera did not start: %1").arg(QString::fromStdString(cli::resultText(r))));
        return false;
    }
    started_ = true;
    readModes();
    {
        std::lock_guard lock(polledMutex_);
        // A key polled before this start may belong to another camera or mode; followCamera waits
        // for a fresh one.
        havePolled_ = false;
    }
    lastLook_.invalidate();
    missing_ = false;
    capture_->start();
    return true;
}

// Ends the recording, then the capture thread that grabs from the camera, then the camera itself.
// It may run more than once, since each step checks whether there is something to stop.
void ViewerWindow::shutdown() {
    stopRecording();
    if (capture_) capture_->stop();
    if (started_) {
        vistrelStop(camera_);
        started_ = false;
    }
    uint32_t shown = 0;
    // The library offers a toggle, not a close, so the state is asked first; toggling a hidden
    // window would open it.
    if (zyncamguiGetGraphWindowState(gui_, &shown) == GuiOk && shown)
        zyncamguiToggleGraphWindowState(gui_, this);
    if (zyncamguiGetSettingsWindowState(gui_, &shown) == GuiOk && shown)
        zyncamguiToggleSettingsWindowState(gui_, this);
}

// Rebinds the existing context, so the stream must be down first. If binding fails, the window
// stays stopped with the old info_, and the Camera menu can then choose even that same camera
// again because started_ is false.
bool ViewerWindow::switchCamera(std::uint32_t serial) {
    shutdown();
    {
        std::lock_guard lock(latestMutex_);
        // An update already queued by frameArrived then finds no frame and leaves the view empty.
        latest_.reset();
    }
    // Keeps a snapshot from saving the old camera's frame under the new serial, and makes the next
    // frame count as the first in showLatest.
    view_->setFrame(nullptr);
    CameraInfo info{};
    const VistrelResult bound = vistrelInitializeFromSerialNumber(camera_, serial);
    if (bound != VistrelOk || vistrelGetCameraInfo(camera_, &info) != VistrelOk) {
        statusBar()->showMessage(
            QString("Camera %1 cannot be bound: %2").arg(serial).arg(QString::fromStdString(cli::resultText(bound))));
        return false;
    }
    info_ = info;
    updateTitle();
    // A missing settings window is reported but does not keep the camera from being shown.
    if (zyncamguiInitializeSettingsDialog(gui_, camera_) != GuiOk)
        statusBar()->showMessage(QString("The settings window cannot be made for camera %1").arg(serial), 8000);
    saveSettings();
    return startCamera();
}

GuiResult ViewerWindow::toggleSettings() {
    return zyncamguiToggleSettingsWindowState(gui_, this);
}

GuiResult ViewerWindow::toggleGraphs() {
    return zyncamguiToggleGraphWindowState(gui_, this);
}

GuiResult ViewerWindow::showVersion() {
    // Kept in a named variable so that the bytes behind constData() live through the call.
    const QByteArray extra = QString("zyncam-viewer, showing %1").arg(settingsTitle()).toUtf8();
    return zyncamguiShowInfoDlg(gui_, camera_, this, extra.constData());
}

std::uint64_t ViewerWindow::frames() const {
    return capture_ ? capture_->frames() : 0;
}

CaptureThread::Stats ViewerWindow::stats() const {
    return capture_ ? capture_->stats() : CaptureThread::Stats{};
}

// Pauses the view alone: the camera keeps streaming, and a recording goes on. The tick is set here
// too, so a call from code and a click leave the action in the same state.
void ViewerWindow::setPaused(bool paused) {
    paused_ = paused;
    // A paused view takes no frame: grey ones skip their conversion to a picture meanwhile.
    if (capture_) capture_->setPictureWanted(!paused);
    pauseAction_->setChecked(paused);
    pauseAction_->setText(paused ? "&Resume" : "&Pause");
    refreshStatus();
}

void ViewerWindow::setFullScreen(bool on) {
    if (on) {
        showFullScreen();
    } else {
        showNormal();
    }
    fullScreenAction_->setChecked(on);
}

// Asks for a folder the first time and then remembers the answer through setSnapshotFolder. A
// cancelled dialog returns an empty name with a reason in error, which may be null.
QString ViewerWindow::snapshotFromMenu(QString* error) {
    if (!snapshotFolderChosen_) {
        // Opened in the proposed folder when it is there; a folder that is not would be taken for
        // a name typed into the dialog.
        QFileDialog dialog(this, "Where should snapshots go?");
        dialog.setDirectory(QDir(snapshotFolder_).exists() ? snapshotFolder_ : QDir::homePath());
        dialog.setObjectName("snapshotFolderDialog");
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        const QString folder = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
        if (folder.isEmpty()) {
            if (error) *error = "no snapshot folder was chosen";
            return {};
        }
        setSnapshotFolder(folder);
    }
    return snapshot(QString(), error);
}

// Saves the frame the view holds, so a paused view saves what is on screen. A given path is used
// as it is; for an empty one the folder is made and a name is built from serial, mode, time and
// suffix.
QString ViewerWindow::snapshot(const QString& path, QString* error) {
    const FramePtr frame = view_->frame();
    if (!frame) {
        if (error) *error = "no frame has been shown yet";
        return {};
    }
    QString file = path;
    if (file.isEmpty()) {
        if (!QDir().mkpath(snapshotFolder_)) {
            if (error) *error = QString("the folder %1 cannot be made").arg(snapshotFolder_);
            return {};
        }
        file = QDir(snapshotFolder_)
                   .filePath(snapshot::fileName(info_.serialNumber, modeText(), QDateTime::currentDateTime(),
                                                snapshotSuffix_));
    }
    if (!snapshot::save(*frame, file, error)) return {};
    return file;
}

// Takes the options by value because it fills in the path and the rate. Recording needs a running
// stream, and only one can run at a time.
bool ViewerWindow::startRecording(Recorder::Options options, QString* error) {
    if (recorder_) {
        if (error) *error = "a recording is running";
        return false;
    }
    if (!started_) {
        if (error) *error = "the camera is not streaming";
        return false;
    }
    if (options.path.isEmpty()) {
        if (!QDir().mkpath(recordFolder_)) {
            if (error) *error = QString("the folder %1 cannot be made").arg(recordFolder_);
            return false;
        }
        const QString suffix = options.codec == Recorder::Codec::Lossless ? "mkv" : "mp4";
        options.path = QDir(recordFolder_).filePath(
            snapshot::fileName(info_.serialNumber, modeText(), QDateTime::currentDateTime(), suffix));
    }
    // The encoder's rate hint: what the stream measures, else what the mode promises.
    const double measured = stats().framesPerSecond;
    // Before anything has been measured, a 30 fps mode gives 30. With neither a measured nor a
    // nominal rate, the value in options stays.
    options.nominalRate = measured > 0 ? measured : (nominalRate_ > 0 ? nominalRate_ : options.nominalRate);
    auto recorder = std::make_shared<Recorder>();
    if (!recorder->start(options, error)) return false;
    // Set only after start succeeded, so a non-null recorder_ means that a recording was begun and
    // not yet closed.
    recorder_ = recorder;
    recordPath_ = options.path;
    capture_->setRecorder(recorder_);
    recordAction_->setChecked(true);
    recordAction_->setText("Stop &Recording");
    refreshStatus();
    return true;
}

// The capture thread lets go of the recorder before it is stopped, and the final status is copied
// before the object is released, for recordingEnded to report. Without a recording it does
// nothing.
void ViewerWindow::stopRecording() {
    if (!recorder_) return;
    if (capture_) capture_->setRecorder(nullptr);
    recorder_->stop();
    lastRecording_ = recorder_->status();
    recorder_.reset();
    if (recordAction_) {
        recordAction_->setChecked(false);
        recordAction_->setText("&Record");
    }
}

Recorder::Status ViewerWindow::recordingStatus() const {
    return recorder_ ? recorder_->status() : lastRecording_;
}

void ViewerWindow::toggleRecording() {
    if (recorder_) {
        stopRecording();
        recordingEnded();
        return;
    }
    Recorder::Options options;
    options.codec = losslessAction_->isChecked() ? Recorder::Codec::Lossless : Recorder::Codec::Compressed;
    options.frames = recordFrames_;
    options.seconds = recordSeconds_;
    QString error;
    if (!startRecording(options, &error)) {
        // The click has already ticked the action; a failed start has to take that back.
        recordAction_->setChecked(false);
        statusBar()->showMessage(QString("Recording failed: %1").arg(error), 8000);
        QMessageBox::warning(this, "Record", QString("The recording did not start.\n%1").arg(error));
    }
}

// A recording that ended (by the user, its limit, a write error or a camera gone): the status bar
// says how it went, and a failure is shown in a box that does not stop the live view.
void ViewerWindow::recordingEnded() {
    const Recorder::Status& s = lastRecording_;
    const QString summary = QString("Recorded %1 frames (%2 dropped) into %3").arg(s.written).arg(s.dropped).arg(recordPath_);
    statusBar()->showMessage(s.error.isEmpty() ? summary : QString("Recording stopped: %1").arg(s.error), 10000);
    if (!s.error.isEmpty()) {
        auto* box = new QMessageBox(QMessageBox::Warning, "Record",
                                    QString("The recording stopped.\n%1\n\n%2").arg(s.error, summary),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    }
    // recorder_ is empty by now, so this call cannot come back here through the branch that closes
    // a recording.
    refreshStatus();
}

void ViewerWindow::chooseFolder(bool snapshots) {
    const QString current = snapshots ? snapshotFolder_ : recordFolder_;
    const QString folder = QFileDialog::getExistingDirectory(
        this, snapshots ? "Snapshot Folder" : "Recording Folder", current);
    if (folder.isEmpty()) return;
    if (snapshots) {
        setSnapshotFolder(folder);
    } else {
        setRecordFolder(folder);
    }
}

void ViewerWindow::chooseLimits() {
    QDialog dialog(this);
    dialog.setWindowTitle("Recording Limit");
    auto* form = new QFormLayout(&dialog);
    auto* frames = new QSpinBox(&dialog);
    frames->setRange(0, 100000000);
    frames->setSpecialValueText("no limit");
    // The stored limit has 64 bits and the box holds an int: 5000000000 is cut to 100000000 before
    // the cast instead of overflowing. The lowest value, 0, is displayed as "no limit".
    frames->setValue(static_cast<int>(std::min<std::uint64_t>(recordFrames_, 100000000)));
    auto* seconds = new QDoubleSpinBox(&dialog);
    seconds->setRange(0, 86400);
    seconds->setDecimals(1);
    seconds->setSuffix(" s");
    seconds->setSpecialValueText("no limit");
    seconds->setValue(recordSeconds_);
    form->addRow("Stop after &frames:", frames);
    form->addRow("Stop after &duration:", seconds);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() == QDialog::Accepted)
        setRecordingLimits(static_cast<std::uint64_t>(frames->value()), seconds->value());
}

void ViewerWindow::setRecordingLimits(std::uint64_t frames, double seconds) {
    recordFrames_ = frames;
    // Negative values and NaN fail the comparison and become 0, no limit.
    recordSeconds_ = seconds > 0 ? seconds : 0;
    saveSettings();
}

void ViewerWindow::setSnapshotFolder(const QString& folder) {
    snapshotFolder_ = folder;
    snapshotFolderChosen_ = true;
    saveSettings();
}

void ViewerWindow::setRecordFolder(const QString& folder) {
    recordFolder_ = folder;
    saveSettings();
}

// Writes the whole set each time, after a change and on closing. Without remember_ it writes
// nothing, so such a window leaves the stored settings untouched.
void ViewerWindow::saveSettings() const {
    if (!remember_) return;
    QSettings settings;
    settings.setValue("window/geometry", saveGeometry());
    settings.setValue("camera/serial", info_.serialNumber);
    // Writing the proposed folder would make the next run believe it had been chosen, and the
    // question would not be asked.
    if (snapshotFolderChosen_) settings.setValue("folders/snapshots", snapshotFolder_);
    settings.setValue("folders/recordings", recordFolder_);
    settings.setValue("snapshot/format", snapshotSuffix_);
    if (losslessAction_) settings.setValue("recording/lossless", losslessAction_->isChecked());
    // The cast picks a type QVariant takes directly; where std::uint64_t is unsigned long, the
    // conversion would be ambiguous.
    settings.setValue("recording/frames", static_cast<qulonglong>(recordFrames_));
    settings.setValue("recording/seconds", recordSeconds_);
}

// Runs on the timer and after changes. A lost camera is looked for only when no recording is open;
// otherwise the recording is closed first and a later pass does the looking.
void ViewerWindow::refreshStatus() {
    const CaptureThread::Stats s = stats();
    if (s.cameraLost && !recorder_ && reconnectIfBack()) return;
    if (recorder_) {
        const Recorder::Status r = recorder_->status();
        // A recording that ended by itself, or whose camera left the bus, is closed here.
        if (!r.running || s.cameraLost) {
            stopRecording();
            // An error reported by the recorder itself is more exact and is kept.
            if (s.cameraLost && lastRecording_.error.isEmpty())
                lastRecording_.error = "the camera left the bus; the file holds the frames up to then";
            recordingEnded();
            return;
        }
    }
    const FramePtr& f = view_->frame();
    setField(modeLabel_, modeText());
    setField(formatLabel_, f ? pixelFormatName(f->pixelFormat) : QString());
    setField(rateLabel_, s.cameraLost ? QString("camera lost")
                                     : QString("%1 fps  %2 MB/s")
                                           .arg(s.framesPerSecond, 0, 'f', 1)
                                           .arg(s.megabytesPerSecond, 0, 'f', 1));
    setField(droppedLabel_, QString("%1 dropped").arg(s.dropped));
    if (recorder_) {
        const Recorder::Status r = recorder_->status();
        // At 75 s of a 120 s limit, with 2250 frames written and 3 dropped, this reads "REC
        // 01:15/02:00  2250 frames, 3 dropped". A limit of 3000 frames would make it "2250/3000
        // frames".
        QString text = QString("REC %1").arg(elapsedText(r.seconds));
        if (r.limitSeconds > 0) text += QString("/%1").arg(elapsedText(r.limitSeconds));
        text += QString("  %1").arg(r.written);
        if (r.frames) text += QString("/%1").arg(r.frames);
        text += QString(" frames, %1 dropped").arg(r.dropped);
        // The style first: the field's width is measured in its bold face.
        recordLabel_->setStyleSheet("color: #c00000; font-weight: bold");
        setField(recordLabel_, text);
    } else {
        recordLabel_->setStyleSheet(QString());
        setField(recordLabel_, paused_ ? QString("paused") : QString("not recording"));
    }
}

// The status fields as one line, with empty ones left out so that no separators stand side by
// side.
QString ViewerWindow::statusText() const {
    QStringList parts;
    for (QLabel* label : {cameraLabel_, modeLabel_, formatLabel_, rateLabel_, droppedLabel_, recordLabel_, pixelLabel_})
        if (!label->text().isEmpty()) parts << label->text();
    return parts.join("  |  ");
}

// The Quit entry calls close() and so passes through here as well. Stopping is done now because
// the window object can live on after it is closed.
void ViewerWindow::closeEvent(QCloseEvent* event) {
    saveSettings();
    shutdown();
    event->accept();
    // The main window is the application: closing it ends the event loop even if a window of the
    // library's own (a message box over a page, say) is still about.
    QCoreApplication::quit();
}

// Runs on the capture thread. If three frames come before the window's thread gets round to it,
// the first queues an update, the other two replace latest_, and the third is the one shown.
void ViewerWindow::frameArrived(const FramePtr& frame) {
    {
        std::lock_guard<std::mutex> lock(latestMutex_);
        latest_ = frame;
    }
    // One pending update at a time: a slow window skips frames instead of queueing them.
    if (pending_.exchange(true)) return;
    // The queued call runs on the window's own thread, the one allowed to touch widgets.
    QMetaObject::invokeMethod(
        this, [this] { showLatest(); }, Qt::QueuedConnection);
}

void ViewerWindow::showLatest() {
    FramePtr frame;
    {
        std::lock_guard<std::mutex> lock(latestMutex_);
        // Takes the frame and leaves latest_ empty in one step, so the lock is not held while the
        // view is updated.
        frame.swap(latest_);
    }
    // Cleared before the view is updated, so a frame arriving during setFrame can queue the next
    // update.
    pending_ = false;
    // A frame grabbed while the view was paused may have no picture; the next one will.
    if (!frame || paused_ || frame->picture.isNull()) return;
    const bool first = !view_->frame();
    view_->setFrame(frame);
    ++shown_;
    // Puts the pixel format in the status bar with the first picture instead of at the next timer
    // tick.
    if (first) refreshStatus();
}
