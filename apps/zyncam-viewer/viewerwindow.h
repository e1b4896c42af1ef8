// The viewer's main window: the live image of the chosen camera with zoom, pan and a pixel readout,
// a status bar that measures the stream, snapshots and recordings, and menus for choosing another
// camera and for the GUI library's windows. It starts the camera and the capture thread and, on
// shutdown, stops them in that order; the contexts stay the caller's, to be destroyed after
// shutdown().
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <atomic>
#include <memory>
#include <mutex>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "capturethread.h"
#include "frame.h"
#include "recorder.h"

class ImageView;
class QAction;
class QLabel;
class QMenu;
class QTimer;

class ViewerWindow : public QMainWindow {
  public:
    // remember: read and write the window's settings (geometry, folders, formats, last camera).
    ViewerWindow(ZYNCameraContext* camera, GuiContext gui, const CameraInfo& info, bool remember = true);
    ~ViewerWindow() override;

    // Starts the camera and the capture thread; false (with the reason on stderr) when the camera
    // does not start.
    bool startCamera();
    // Stops recording, grabbing, the camera and closes the library's windows; safe to call twice.
    void shutdown();
    // Binds the context to another camera of the bus and starts it; false when it cannot be bound
    // (the window then shows the reason and no camera).
    bool switchCamera(std::uint32_t serial);

    GuiResult toggleSettings();
    GuiResult toggleGraphs();
    GuiResult showVersion();

    std::uint64_t frames() const;
    // Frames shown in the live view so far (window thread).
    std::uint64_t framesShown() const { return shown_; }
    QString settingsTitle() const;
    const CameraInfo& cameraInfo() const { return info_; }
    ImageView* view() const { return view_; }
    CaptureThread::Stats stats() const;

    // A paused view keeps its frame; grabbing, measuring and recording go on.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void setFullScreen(bool on);

    // The shown frame into a file of the snapshot folder, or into path when given; the file written,
    // or empty with the reason in error.
    QString snapshot(const QString& path, QString* error);
    // Starts recording into path (in the record folder when empty); false with the reason.
    bool startRecording(Recorder::Options options, QString* error);
    // Ends the recording, waiting for its file to be closed.
    void stopRecording();
    bool recording() const { return recorder_ != nullptr; }
    // The running or the last recording's status.
    Recorder::Status recordingStatus() const;

    QString snapshotFolder() const { return snapshotFolder_; }
    // A folder given (the command line, the menu) is remembered; until one is, the Snapshot action
    // asks for it first.
    void setSnapshotFolder(const QString& folder);
    bool snapshotFolderChosen() const { return snapshotFolderChosen_; }
    // The Snapshot action: asks for the folder the first time, then writes into it; the file
    // written, or empty with the reason in error.
    QString snapshotFromMenu(QString* error);
    QString recordFolder() const { return recordFolder_; }
    // The limits a recording started from the menu or toolbar gets; 0: none.
    void setRecordingLimits(std::uint64_t frames, double seconds);
    std::uint64_t recordingFrameLimit() const { return recordFrames_; }
    double recordingSecondsLimit() const { return recordSeconds_; }
    void setRecordFolder(const QString& folder);
    // "Mode at rate", with a custom image's size and pixel format, for the status bar and file names.
    QString modeText() const;
    // Reads the camera's mode and follows a change, whoever made it: the status bar and file names
    // take the new mode, and a stream still sized for the old one is started anew (window thread;
    // the status timer calls it).
    void followCamera();
    // A camera lost from the bus is bound and started again once it is back (window thread; the
    // status timer calls it while grabs fail, looking at the bus at most every 250 ms). True when
    // the camera came back.
    bool reconnectIfBack();
    // The status bar's fields, refreshed from the stream (window thread).
    void refreshStatus();
    QString statusText() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void frameArrived(const FramePtr& frame);  // capture thread
    void showLatest();                         // window thread
    void buildMenus();
    void fillCameraMenu();
    // The mode text and rate from the camera (its capture thread not running) or from a key read.
    void readModes();
    // What the camera streams, from its registers.
    struct ModeKey {
        std::uint32_t mode = 0, rate = 0, custom = 0;
        CustomImageSettings settings{};
        bool operator==(const ModeKey& o) const;
    };
    bool readModeKey(ModeKey& key) const;
    void showMode(const ModeKey& key);
    void restartStream();
    void recordingEnded();
    void toggleRecording();
    void chooseFolder(bool snapshots);
    void chooseLimits();
    void saveSettings() const;
    void updateTitle();

    ZYNCameraContext* camera_;
    GuiContext gui_;
    CameraInfo info_;
    bool remember_;
    ImageView* view_;
    QLabel* cameraLabel_;
    QLabel* modeLabel_;
    QLabel* formatLabel_;
    QLabel* rateLabel_;
    QLabel* droppedLabel_;
    QLabel* recordLabel_;
    QLabel* pixelLabel_;
    QMenu* cameraMenu_ = nullptr;
    QAction* recordAction_ = nullptr;
    QAction* pauseAction_ = nullptr;
    QAction* fullScreenAction_ = nullptr;
    QAction* losslessAction_ = nullptr;
    QTimer* statusTimer_;
    std::unique_ptr<CaptureThread> capture_;
    bool started_ = false;
    bool paused_ = false;
    std::mutex latestMutex_;
    FramePtr latest_;
    std::atomic<bool> pending_{false};
    std::uint64_t shown_ = 0;
    QString mode_;
    double nominalRate_ = 0;
    ModeKey key_;
    bool haveKey_ = false;
    // The key the capture thread read last (it reads the mode between its grabs).
    std::mutex polledMutex_;
    ModeKey polled_;
    bool havePolled_ = false;
    QElapsedTimer lastLook_;  // when a lost camera was last looked for
    bool missing_ = false;    // the lost camera was seen gone from the bus
    std::shared_ptr<Recorder> recorder_;
    Recorder::Status lastRecording_;
    QString recordPath_;
    QString snapshotFolder_;
    bool snapshotFolderChosen_ = false;
    QString recordFolder_;
    QString snapshotSuffix_ = "png";
    std::uint64_t recordFrames_ = 0;
    double recordSeconds_ = 0;
    QObject* cameraGroup_ = nullptr;
};
