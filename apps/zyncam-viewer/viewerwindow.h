// The viewer's main window: the live image of the chosen camera and a menu for the GUI library's
// windows. It starts the camera and the capture thread and, on shutdown, stops them in that
// order; the contexts stay the caller's, to be destroyed after shutdown().
#pragma once

#include <QImage>
#include <QMainWindow>
#include <atomic>
#include <memory>
#include <mutex>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

class CaptureThread;
class QLabel;

class ViewerWindow : public QMainWindow {
  public:
    ViewerWindow(ZYNCameraContext* camera, GuiContext gui, const CameraInfo& info);
    ~ViewerWindow() override;

    // Starts the camera and the capture thread; false (with the reason on stderr) when the camera
    // does not start.
    bool startCamera();
    // Stops grabbing, stops the camera and closes the library's windows; safe to call twice.
    void shutdown();

    GuiResult toggleSettings();
    GuiResult toggleGraphs();
    GuiResult showVersion();

    std::uint64_t frames() const;
    // Frames shown in the live view so far (window thread).
    std::uint64_t framesShown() const { return shown_; }
    QString settingsTitle() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void frameArrived(const QImage& picture);  // capture thread
    void showLatest();                         // window thread

    ZYNCameraContext* camera_;
    GuiContext gui_;
    CameraInfo info_;
    QLabel* live_;
    std::unique_ptr<CaptureThread> capture_;
    bool started_ = false;
    std::mutex latestMutex_;
    QImage latest_;
    std::atomic<bool> pending_{false};
    std::uint64_t shown_ = 0;
};
