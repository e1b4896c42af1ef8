// The camera tool's window over real cameras of the simulated bus: snapshots that read back as the
// shown frame, the measured frame rate, the pixel readout at a scripted mouse position, zoom about
// the mouse, pausing, a recording from the live stream, switching cameras and remembered settings.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "imageview.h"
#include "snapshot.h"
#include "viewertestenv.h"
#include "viewerwindow.h"

namespace {

using viewertest::waitFor;

// zyncam in a process of its own, on this test process's bus; its exit status, with its output on
// failure. Spawned without a fork of this threaded process (the thread sanitizer refuses a child that
// starts threads before it runs the program).
int zyncam(const QStringList& args) {
    // ZYNCAM is both the program that is spawned and the first word of its argument list, as a
    // program expects its own name at index 0.
    std::vector<std::string> words{ZYNCAM};
    for (const QString& a : args) words.push_back(a.toStdString());
    // argv holds bare pointers into the strings of words, so it is filled after the last push_back
    // there. A later push_back could move the strings and leave the pointers dangling. envp is
    // built from vars in the same order for the same reason.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The driver setting goes in first and an inherited ZYN_DRIVER is left out by the loop below,
    // so the child sees one value for it: sim.
    std::vector<std::string> vars{"ZYN_DRIVER=sim"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ZYN_DRIVER=", 11) != 0) vars.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    // The child's standard error goes to a file and not to a pipe: nobody reads while this process
    // sits in waitpid, and a full pipe would block the child for good.
    QTemporaryFile errors;
    if (!errors.open()) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors.handle(), STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ZYNCAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and not -1 with errno, so anything but 0 means
    // that no child exists and there is nothing to wait for.
    if (spawned != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status. It gives -1, which cannot be mistaken for a
    // real status, as those run from 0 to 255.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    const int code = WEXITSTATUS(status);
    // ADD_FAILURE marks the test as failed but does not leave it, so the caller still gets the
    // code for its own ASSERT_EQ.
    if (code != 0) ADD_FAILURE() << "zyncam " << args.join(' ').toStdString() << ": " << errors.readAll().toStdString();
    return code;
}

// Puts a 16-bit sample together from the camera's bytes, the high byte first: 0x12 0x34 gives
// 0x1234, which is 4660. Rows are rowBytes apart, so padding at the end of a row does no harm.
// There is no bounds check: x and y must lie inside a 16-bit frame.
std::uint16_t rawSample16(const Frame& f, int x, int y) {
    const std::uint8_t* p = f.raw.data() + static_cast<std::size_t>(y) * f.rowBytes + 2 * x;
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// A window over one camera of the test bus, set to a mode before it starts.
class CameraTool : public ::testing::Test {
  protected:
    // Binds a context to the camera, sets the mode, and then builds the settings dialog and the
    // window on that same context. The mode has to come before startCamera, so that the stream
    // starts in it. The function returns void because the ASSERT macros need that. With remember
    // left false, the window is built without remembered settings.
    void open(std::uint32_t serial, std::uint32_t mode = VideoModeCurrent, std::uint32_t rate = FrameRateCurrent,
              bool remember = false) {
        viewertest::app();
        ASSERT_EQ(vistrelCreateContext(&camera_), VistrelOk);
        ASSERT_EQ(vistrelInitializeFromSerialNumber(camera_, serial), VistrelOk);
        // With VideoModeCurrent the camera stays in the mode it has, and rate is ignored.
        if (mode != VideoModeCurrent) {
            ASSERT_EQ(vistrelSetVideoModeAndFrameRate(camera_, mode, rate), VistrelOk);
        }
        CameraInfo info{};
        ASSERT_EQ(vistrelGetCameraInfo(camera_, &info), VistrelOk);
        ASSERT_EQ(zyncamguiCreateContext(&gui_), GuiOk);
        ASSERT_EQ(zyncamguiInitializeSettingsDialog(gui_, camera_), GuiOk);
        window_ = std::make_unique<ViewerWindow>(camera_, gui_, info, remember);
        window_->show();
        ASSERT_TRUE(window_->startCamera());
        // Two frames must have been shown before a test body goes on, so tests can take
        // view()->frame() straight away without waiting for one.
        ASSERT_TRUE(waitFor([&] { return window_->framesShown() >= 2; })) << "no frame reached the view";
    }
    // Takes things down in the reverse order of open: the window was built on both contexts, so it
    // is shut down and deleted first, then the dialog's context, then the camera's. The null
    // checks cover an open that stopped halfway. The two context pointers keep their old values,
    // so a caller that wants to open again has to clear them.
    void TearDown() override {
        if (window_) window_->shutdown();
        window_.reset();
        if (gui_) zyncamguiDestroyContext(gui_);
        if (camera_) vistrelDestroyContext(camera_);
    }
    // Created by open and destroyed by TearDown; null means not created yet. Some tests also call
    // the library on camera_ directly, which acts on the very context the window shows.
    ZYNCameraContext* camera_ = nullptr;
    GuiContext gui_ = nullptr;
    std::unique_ptr<ViewerWindow> window_;
};

TEST_F(CameraTool, SnapshotsReadBackAsTheShownFrameWithSixteenBitValuesKept) {
    open(viewertest::kMonoSerial, VideoMode640x480Y16, FrameRate15);
    // Pausing pins one frame in the view, so the files and the frame they are compared with come
    // from the same grab. A running view could move on between the two.
    window_->setPaused(true);
    QApplication::processEvents();
    const FramePtr shown = window_->view()->frame();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->pixelFormat, static_cast<std::uint32_t>(PixelFormatMono16));
    // The ramp must not be flat, or equal images would prove nothing.
    ASSERT_NE(rawSample16(*shown, 0, 0), rawSample16(*shown, 321, 123));
    const QString dir = viewertest::scratch("snap16");
    for (const char* suffix : {"png", "tif"}) {
        SCOPED_TRACE(suffix);
        QString error;
        // With a path given, snapshot writes exactly there and returns the file's name. An empty
        // result means failure, with the reason in error.
        const QString file = window_->snapshot(QString("%1/shot.%2").arg(dir, suffix), &error);
        ASSERT_FALSE(file.isEmpty()) << error.toStdString();
        const QImage back = QImageReader(file).read();
        // The format is checked before the rows are read as 16-bit numbers: Grayscale16 holds one
        // host-order uint16 per pixel, so row[x] compares directly with the value rawSample16 puts
        // together. An 8-bit image read this way would run past the end of its rows.
        ASSERT_EQ(back.format(), QImage::Format_Grayscale16);
        ASSERT_EQ(back.size(), QSize(shown->width, shown->height));
        // Differing pixels are counted and checked once; an EXPECT per pixel could print 640 * 480
        // = 307200 messages for one bad file.
        int mismatches = 0;
        for (int y = 0; y < back.height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(back.constScanLine(y));
            for (int x = 0; x < back.width(); ++x) mismatches += row[x] != rawSample16(*shown, x, y);
        }
        EXPECT_EQ(mismatches, 0);
    }
    // The PGM is the camera's bytes behind the header, as `zyncam grab` writes it.
    QString error;
    const QString pgm = window_->snapshot(dir + "/shot.pgm", &error);
    QFile file(pgm);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 17 bytes: the 3 of "P5\n", the 8 of the size line and the 6 of the maximum. PGM stores
    // samples above 255 with the high byte first, the order rawSample16 reads, so the camera's
    // bytes can follow unswapped.
    const QByteArray header = "P5\n640 480\n65535\n";
    ASSERT_TRUE(bytes.startsWith(header));
    // Compares everything from byte 17 to the end of the file, so a missing byte or an extra one
    // at the end fails as well as a changed one.
    EXPECT_EQ(bytes.mid(header.size()), QByteArray(reinterpret_cast<const char*>(shown->raw.data()),
                                                   static_cast<qsizetype>(shown->raw.size())));
}

TEST_F(CameraTool, SnapshotsOfColourFramesKeepTheShownPicture) {
    open(viewertest::kColourSerial, VideoMode640x480Rgb, FrameRate15);
    window_->setPaused(true);
    const FramePtr shown = window_->view()->frame();
    ASSERT_TRUE(shown && !shown->picture.isNull());
    const QString dir = viewertest::scratch("snapcolour");
    window_->setSnapshotFolder(dir);
    QString error;
    // An empty path makes the window build the name itself and put the file into the folder set
    // above.
    const QString file = window_->snapshot(QString(), &error);
    ASSERT_FALSE(file.isEmpty()) << error.toStdString();
    // Named by serial and mode, in the chosen folder.
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("111_640x480-RGB-at-15-fps_")) << file.toStdString();
    EXPECT_EQ(QFileInfo(file).absolutePath(), dir);
    // Two QImages of different formats are not equal even when their pixels look the same, so the
    // file is brought to RGB32 before it is compared with the shown picture.
    const QImage back = QImageReader(file).read().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(back, shown->picture);
}

TEST_F(CameraTool, MeasuresTheCamerasFrameRate) {
    for (const auto& [rate, perSecond] : {std::pair{FrameRate15, 15.0}, std::pair{FrameRate30, 30.0}}) {
        SCOPED_TRACE(perSecond);
        // The first pass has nothing to take down; the second closes the camera opened at 15 fps.
        // The pointers are cleared by hand afterwards, because TearDown leaves them set: if the
        // next open failed early, the final TearDown would destroy the same contexts a second
        // time.
        TearDown();
        window_.reset();
        camera_ = nullptr;
        gui_ = nullptr;
        open(viewertest::kMonoSerial, VideoMode640x480Y8, rate);
        // A full second of frames in the window.
        const std::uint64_t from = window_->frames();
        // Waits for 1.3 seconds' worth of frames: 15 * 1.3 = 19.5, cut to 19, and 39 at 30 fps.
        // The count starts from the frames already grabbed, and the 8 seconds allowed leave room
        // for a slow machine.
        ASSERT_TRUE(waitFor([&] { return window_->frames() >= from + static_cast<std::uint64_t>(perSecond * 1.3); }, 8000));
        const CaptureThread::Stats s = window_->stats();
        EXPECT_NEAR(s.framesPerSecond, perSecond, perSecond * 0.05);
        // A megabyte is a million bytes here, and Y8 takes one byte per pixel: 15 * 640 * 480 /
        // 1e6 = 4.608 at 15 fps and 9.216 at 30, with 5 percent allowed either way.
        EXPECT_NEAR(s.megabytesPerSecond, perSecond * 640 * 480 / 1e6, perSecond * 640 * 480 / 1e6 * 0.05);
        window_->refreshStatus();
        EXPECT_NE(window_->statusText().indexOf("Tessaline TSL-03S2M (222)"), -1) << window_->statusText().toStdString();
        EXPECT_NE(window_->statusText().indexOf("Mono8"), -1);
        EXPECT_NE(window_->statusText().indexOf("640x480 Y8"), -1);
    }
}

TEST_F(CameraTool, ReadsThePixelUnderAScriptedMousePosition) {
    open(viewertest::kMonoSerial, VideoMode640x480Y16, FrameRate15);
    window_->setPaused(true);
    ImageView* view = window_->view();
    // One widget pixel per image pixel makes the point under the mouse easy to trace. The frame is
    // paused, so the value under it cannot change between the readout and the check.
    view->actualSize();
    const FramePtr f = view->frame();
    // At 1:1 the widget point maps to one pixel; its readout is the frame's raw value there.
    const QPoint at = view->rect().center() + QPoint(7, 5);
    QTest::mouseMove(view, at);
    QApplication::processEvents();
    const QPointF p = view->imagePoint(at);
    // floor and not a plain cast: a cast cuts towards zero, so -0.3 would become pixel 0 and pass
    // the check below, while floor gives -1 and is caught.
    const int x = static_cast<int>(std::floor(p.x())), y = static_cast<int>(std::floor(p.y()));
    ASSERT_TRUE(x >= 0 && y >= 0 && x < f->width && y < f->height);
    EXPECT_EQ(view->readout(), QString("%1, %2: %3").arg(x).arg(y).arg(rawSample16(*f, x, y)));
    // Zoomed in 8 times, the neighbouring widget point falls on the same pixel.
    view->zoomAt(at, 8);
    QTest::mouseMove(view, at + QPoint(3, 3));
    QApplication::processEvents();
    EXPECT_EQ(view->readout(), QString("%1, %2: %3").arg(x).arg(y).arg(rawSample16(*f, x, y)));
}

TEST_F(CameraTool, ReadsColourPixelsAsRedGreenBlue) {
    open(viewertest::kColourSerial, VideoMode640x480Rgb, FrameRate15);
    window_->setPaused(true);
    const FramePtr f = window_->view()->frame();
    // The expected numbers come from the converted picture, so the readout has to agree with what
    // is on the screen.
    const QRgb c = f->picture.pixel(100, 50);
    EXPECT_EQ(pixelReadout(*f, 100, 50), QString("100, 50: R %1 G %2 B %3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)));
    // Column 640 is the first one past the right edge of a 640 wide frame and -1 the last before
    // the left edge. Outside the frame the readout is an empty string and not a clamped pixel.
    EXPECT_TRUE(pixelReadout(*f, 640, 0).isEmpty());
    EXPECT_TRUE(pixelReadout(*f, -1, 0).isEmpty());
}

TEST_F(CameraTool, ZoomKeepsThePointUnderTheMouseFixed) {
    open(viewertest::kMonoSerial);
    ImageView* view = window_->view();
    // A zoom request: the widget point to hold still and the factor to multiply the current zoom
    // by. The steps build on one another, as the view is not reset between them.
    struct Step {
        QPointF at;
        double factor;
    };
    // From the fitted view: in, in again elsewhere, out, and far past both limits.
    for (const Step& s : {Step{{40, 30}, 1.25}, Step{{250, 180}, 4}, Step{{10, 200}, 0.5}, Step{{120, 90}, 1e6},
                          Step{{300, 20}, 1e-9}}) {
        // The image point under the mouse is taken before and after the zoom and must agree to a
        // millionth of a pixel. The factors 1e6 and 1e-9 run into the zoom limits, so the point
        // must hold too when less than the requested factor is applied.
        const QPointF before = view->imagePoint(s.at);
        view->zoomAt(s.at, s.factor);
        const QPointF after = view->imagePoint(s.at);
        EXPECT_NEAR(after.x(), before.x(), 1e-6) << s.factor;
        EXPECT_NEAR(after.y(), before.y(), 1e-6) << s.factor;
        EXPECT_GE(view->zoom(), ImageView::kMinZoom);
        EXPECT_LE(view->zoom(), ImageView::kMaxZoom);
    }
    // The wheel zooms about the mouse too.
    view->fitToWindow();
    const QPointF at(200, 100);
    const QPointF before = view->imagePoint(at);
    const double zoom = view->zoom();
    // Qt counts 120 for one notch of a wheel, so 240 is two notches and the expected zoom is
    // multiplied by kStep twice. The event lives on the stack, which is fine with sendEvent: it
    // delivers before it returns and does not take ownership.
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(view->zoom(), zoom * ImageView::kStep * ImageView::kStep, 1e-9);
    EXPECT_NEAR(view->imagePoint(at).x(), before.x(), 1e-6);
    EXPECT_NEAR(view->imagePoint(at).y(), before.y(), 1e-6);
    // A drag pans by the distance moved, in image pixels.
    const QPointF origin = view->imagePoint(QPointF(0, 0));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(140, 120));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(140, 120));
    const QPointF moved = view->imagePoint(QPointF(0, 0));
    EXPECT_NEAR((origin - moved).x(), 40 / view->zoom(), 1e-6);
    EXPECT_NEAR((origin - moved).y(), 20 / view->zoom(), 1e-6);
}

TEST_F(CameraTool, PausedViewKeepsItsFrameWhileTheCameraGoesOn) {
    open(viewertest::kMonoSerial);
    window_->setPaused(true);
    const FramePtr held = window_->view()->frame();
    // frames() counts what was grabbed and goes on while the view is paused; framesShown() counts
    // what reached the view. Waiting for five more grabs makes sure that the view had newer frames
    // to take and still kept its own.
    const std::uint64_t grabbed = window_->frames();
    ASSERT_TRUE(waitFor([&] { return window_->frames() >= grabbed + 5; }));
    EXPECT_EQ(window_->view()->frame(), held);
    window_->setPaused(false);
    // The next frame arrives through the event loop, so the change has to be waited for and cannot
    // be checked right after setPaused.
    EXPECT_TRUE(waitFor([&] { return window_->view()->frame() != held; }));
}

TEST_F(CameraTool, RecordsTheLiveStreamWhileTheViewKeepsRunning) {
    open(viewertest::kMonoSerial, VideoMode640x480Y16, FrameRate30);
    const QString path = viewertest::scratch("live") + "/live.mkv";
    Recorder::Options options;
    options.path = path;
    // The recording ends by itself after 20 frames, which is about 0.67 seconds at 30 fps. The
    // wait below allows 10 seconds.
    options.frames = 20;
    QString error;
    ASSERT_TRUE(window_->startRecording(options, &error)) << error.toStdString();
    EXPECT_TRUE(window_->recording());
    const std::uint64_t shown = window_->framesShown();
    ASSERT_TRUE(waitFor([&] { return !window_->recording(); }, 10000)) << "the counted recording did not end";
    // More than 5 new frames must show while about 20 are recorded: the view may skip some, but it
    // must not wait for the recorder.
    EXPECT_GT(window_->framesShown(), shown + 5) << "the view stopped while recording";
    const Recorder::Status s = window_->recordingStatus();
    EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    EXPECT_EQ(s.written, 20u);
    const viewertest::Decoded d = viewertest::decode(path);
    EXPECT_EQ(d.pts.size(), s.written);
    EXPECT_EQ(d.width, 640);
    // The 16-bit samples must survive the encoding; an 8-bit pixel format here would mean that the
    // low bits were lost.
    EXPECT_EQ(d.pixelFormat, "gray16le");
    EXPECT_TRUE(std::is_sorted(d.pts.begin(), d.pts.end()));
}

TEST_F(CameraTool, RecordingOntoAFullDiskStopsWithAMessageAndTheLiveViewGoesOn) {
    open(viewertest::kMonoSerial, VideoMode640x480Y8, FrameRate30);
    const QString path = viewertest::scratch("livefull") + "/full.mkv";
    Recorder::Options options;
    options.path = path;
    // No disk is filled here: the limit makes the recorder fail with the disk-full message. 150 *
    // 1024 is 153600 bytes, half of one uncompressed 640 * 480 frame, and the file must still hold
    // at least one frame that decodes.
    options.byteLimit = 150 * 1024;
    QString error;
    ASSERT_TRUE(window_->startRecording(options, &error)) << error.toStdString();
    ASSERT_TRUE(waitFor([&] { return !window_->recording(); }, 10000)) << "the recording did not stop";
    const Recorder::Status s = window_->recordingStatus();
    EXPECT_NE(s.error.indexOf("No space left on device"), -1) << s.error.toStdString();
    EXPECT_NE(window_->statusBar()->currentMessage().indexOf("Recording stopped"), -1)
        << window_->statusBar()->currentMessage().toStdString();
    // Looks through the open top-level windows for a visible message box that gives the reason;
    // hidden ones do not count. The |= keeps a hit while the loop goes on to the other windows.
    bool told = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) told |= box->text().contains("No space");
    EXPECT_TRUE(told) << "no message box about the full disk";
    EXPECT_GT(viewertest::decode(path).pts.size(), 0u);
    // Read after the recording has stopped, so the frames waited for are shown after the failure
    // and not before it.
    const std::uint64_t shown = window_->framesShown();
    EXPECT_TRUE(waitFor([&] { return window_->framesShown() > shown + 2; })) << "the live view stopped";
}

// A camera that leaves the bus fails every grab from then on; stopping its stream behind the window's
// back makes the grabs fail the same way.
TEST_F(CameraTool, RecordingWhoseCameraStopsDeliveringClosesTheFileCleanly) {
    open(viewertest::kMonoSerial, VideoMode640x480Y16, FrameRate30);
    const QString path = viewertest::scratch("lost") + "/lost.mkv";
    // No frame count or byte limit is set in this test; the error checked below confirms that it
    // was the lost camera that ended the recording.
    Recorder::Options options;
    options.path = path;
    QString error;
    ASSERT_TRUE(window_->startRecording(options, &error)) << error.toStdString();
    // The stream is stopped after five frames are written, so the loss falls in the middle of a
    // recording and the file has something to be closed properly for.
    ASSERT_TRUE(waitFor([&] { return window_->recordingStatus().written >= 5; }));
    ASSERT_EQ(vistrelStop(camera_), VistrelOk);
    ASSERT_TRUE(waitFor([&] { return !window_->recording(); }, 10000)) << "the recording outlived its camera";
    const Recorder::Status s = window_->recordingStatus();
    EXPECT_NE(s.error.indexOf("left the bus"), -1) << s.error.toStdString();
    EXPECT_TRUE(window_->stats().cameraLost);
    window_->refreshStatus();
    EXPECT_NE(window_->statusText().indexOf("camera lost"), -1) << window_->statusText().toStdString();
    // Closed with its index: every frame written decodes.
    const viewertest::Decoded d = viewertest::decode(path);
    EXPECT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    EXPECT_EQ(d.pts.size(), s.written);
}

TEST_F(CameraTool, ChoosesAnotherCameraWithoutRestarting) {
    open(viewertest::kMonoSerial);
    EXPECT_NE(window_->windowTitle().indexOf("(222)"), -1);
    ASSERT_TRUE(window_->switchCamera(viewertest::kColourSerial));
    EXPECT_NE(window_->windowTitle().indexOf("(111)"), -1) << window_->windowTitle().toStdString();
    EXPECT_NE(window_->settingsTitle().indexOf("111"), -1);
    // Read after the switch, so frames shown from the first camera do not count towards the two
    // waited for.
    const std::uint64_t shown = window_->framesShown();
    ASSERT_TRUE(waitFor([&] { return window_->framesShown() >= shown + 2; })) << "no frame from the new camera";
    EXPECT_EQ(window_->cameraInfo().serialNumber, viewertest::kColourSerial);
    // The settings window opens on the new camera.
    ASSERT_EQ(window_->toggleSettings(), GuiOk);
    QApplication::processEvents();
    bool titled = false;
    // The settings window is recognised by its title, which was checked above to carry the new
    // serial number.
    for (QWidget* w : QApplication::topLevelWidgets()) titled |= w->isVisible() && w->windowTitle() == window_->settingsTitle();
    EXPECT_TRUE(titled);
}

TEST_F(CameraTool, RemembersTheFoldersTheLimitsTheCameraAndTheGeometry) {
    // The one test that opens its window with remember set; the others leave it false.
    open(viewertest::kMonoSerial, VideoModeCurrent, FrameRateCurrent, true);
    const QString snaps = viewertest::scratch("remembered-snaps"), takes = viewertest::scratch("remembered-takes");
    window_->setSnapshotFolder(snaps);
    window_->setRecordFolder(takes);
    window_->setRecordingLimits(50, 2.5);
    window_->setGeometry(60, 70, 810, 620);
    // The values are read back right after close() returns, so closing must have stored them by
    // then.
    window_->close();
    // Without arguments QSettings uses the application's organisation and name, so this reads the
    // same store as the window as long as both go by those.
    QSettings settings;
    EXPECT_EQ(settings.value("camera/serial").toUInt(), viewertest::kMonoSerial);
    CameraInfo info{};
    vistrelGetCameraInfo(camera_, &info);
    // A second window on the same contexts, never shown or started: what it reports comes from its
    // construction alone. It is a local, so it is gone before TearDown destroys the contexts.
    ViewerWindow again(camera_, gui_, info, true);
    EXPECT_EQ(again.snapshotFolder(), snaps);
    EXPECT_TRUE(again.snapshotFolderChosen());  // the Snapshot action asks no more
    EXPECT_EQ(again.recordFolder(), takes);
    EXPECT_EQ(again.size(), QSize(810, 620));
    EXPECT_EQ(again.recordingFrameLimit(), 50u);
    EXPECT_DOUBLE_EQ(again.recordingSecondsLimit(), 2.5);
}

// The status bar, file names and the stream follow the camera's mode whoever sets it: another program
// (which leaves the stream sized for the old mode) or this one, as the settings window does.
TEST_F(CameraTool, FollowsEveryChangeOfModeSizeAndFormat) {
    open(viewertest::kColourSerial, VideoMode640x480Y8, FrameRate15);
    window_->setSnapshotFolder(viewertest::scratch("following"));
    EXPECT_NE(window_->statusText().indexOf("640x480 Y8 at 15 fps"), -1) << window_->statusText().toStdString();
    // Waits until the frame in the view and the status text both fit the new mode at the same
    // moment; checked one after the other, they could match at different times. The null check
    // comes first, as the view may hold no frame during a change.
    auto shows = [&](int width, int height, std::uint32_t format, const QString& mode) {
        return waitFor([&] {
            const FramePtr f = window_->view()->frame();
            return f && f->width == width && f->height == height && f->pixelFormat == format &&
                   window_->statusText().contains(mode);
        });
    };
    // The change comes from another process and nothing here tells the window about it, so it has
    // to notice by itself that the camera's mode is no longer the one it started.
    ASSERT_EQ(zyncam({"mode", "111", "custom image mode 0", "current", "--width", "800", "--height", "600",
                      "--pixel-format", "Mono8"}),
              0);
    ASSERT_TRUE(shows(800, 600, PixelFormatMono8, "Format 7 mode 0, 800 x 600 Mono8"))
        << window_->statusText().toStdString();
    QString error;
    const QString file = window_->snapshot(QString(), &error);
    ASSERT_FALSE(file.isEmpty()) << error.toStdString();
    // The mode made safe for a file name: "Format 7 mode 0, 800 x 600 Mono8" has its spaces turned
    // into hyphens, and the comma with the space after it becomes a single one.
    EXPECT_NE(QFileInfo(file).fileName().indexOf("_Format-7-mode-0-800-x-600-Mono8_"), -1) << file.toStdString();
    EXPECT_EQ(QImageReader(file).size(), QSize(800, 600));

    // Back from a custom image to a standard mode, with more bytes per frame: 800 * 600 = 480000
    // in Mono8, but 640 * 480 * 2 = 614400 in Y16. A stream still sized for the old mode could not
    // hold a frame.
    ASSERT_EQ(zyncam({"mode", "111", "640 x 480 Y16", "7.5"}), 0);
    ASSERT_TRUE(shows(640, 480, PixelFormatMono16, "640x480 Y16 at 7.5 fps")) << window_->statusText().toStdString();

    // In this process, on the window's own context: stopped and started in a new custom image.
    const CustomImageSettings raw{8, 4, 1024, 768, 0, 100.0F, PixelFormatRaw8};
    // Stopped first, then started with the new settings, on the context the window is grabbing
    // from. The window is not told here either.
    ASSERT_EQ(vistrelStop(camera_), VistrelOk);
    ASSERT_EQ(vistrelStartCustomImageLockLatest(camera_, 0, &raw), VistrelOk);
    ASSERT_TRUE(shows(1024, 768, PixelFormatRaw8, "Format 7 mode 0, 1024 x 768 Raw8"))
        << window_->statusText().toStdString();
}

// A camera pulled out by another program shows as lost; plugged back in, it is bound and shown again,
// and the status bar says so.
TEST_F(CameraTool, PicksItsCameraUpAgainWhenItComesBack) {
    open(viewertest::kMonoSerial);
    ASSERT_EQ(zyncam({"sim", "unplug", "222"}), 0);
    ASSERT_TRUE(waitFor([&] { return window_->statusText().contains("camera lost"); }))
        << window_->statusText().toStdString();
    ASSERT_EQ(zyncam({"sim", "replug", "222"}), 0);
    // Waits for a part of the message, then the next check compares the whole, so a changed
    // wording shows up as a readable difference.
    ASSERT_TRUE(waitFor([&] { return window_->statusBar()->currentMessage().contains("is back"); }, 8000))
        << window_->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(window_->statusBar()->currentMessage(), "Camera 222 is back on the bus: showing it again");
    // Counted from after the message: the camera must deliver new frames, not merely be reported
    // as back.
    const std::uint64_t shown = window_->framesShown();
    ASSERT_TRUE(waitFor([&] { return window_->framesShown() >= shown + 2; })) << "no frame after the camera came back";
    EXPECT_FALSE(window_->stats().cameraLost);
}

// The Snapshot action asks for the folder the first time, then keeps it.
TEST_F(CameraTool, TheFirstSnapshotAsksForItsFolderAndLaterOnesDoNot) {
    open(viewertest::kMonoSerial);
    ASSERT_FALSE(window_->snapshotFolderChosen());
    const QString folder = viewertest::scratch("asked");
    int asked = 0;
    // Answers the folder dialog in the user's place: picks the folder, accepts, and counts how
    // often it was asked. It has to run from a timer, because snapshotFromMenu does not return to
    // this test until the dialog is answered.
    auto answer = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                ++asked;
                dialog->setDirectory(folder);
                // QFileDialog makes done protected, while it is public in QDialog, hence the cast.
                // The call is virtual, so QFileDialog's own version still runs.
                static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
            }
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, answer);
    // The timer keeps running through the second snapshot, so a dialog that opened again would be
    // answered and counted, and asked would be 2 instead of hanging the test.
    timer.start(50);
    QString error;
    const QString first = window_->snapshotFromMenu(&error);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QFileInfo(first).absolutePath().toStdString(), QFileInfo(folder).absoluteFilePath().toStdString());
    const QString second = window_->snapshotFromMenu(&error);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QFileInfo(second).absolutePath().toStdString(), QFileInfo(folder).absoluteFilePath().toStdString());
}

}  // namespace
