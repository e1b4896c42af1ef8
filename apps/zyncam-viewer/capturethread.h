// The capture thread: grabs every frame of a started camera, hands it to the graph window and turns
// it into a BGRU picture for the host's live view. It never touches a widget; the sink it is given
// is called on the capture thread and must post to the window thread itself.
#pragma once

#include <QImage>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

class CaptureThread {
  public:
    using FrameSink = std::function<void(const QImage&)>;

    CaptureThread(ZYNCameraContext* camera, GuiContext gui, FrameSink sink);
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    void start();
    // Returns once the thread has released its last frame and ended.
    void stop();
    std::uint64_t frames() const { return frames_.load(); }

  private:
    void run();

    ZYNCameraContext* camera_;
    GuiContext gui_;
    FrameSink sink_;
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> frames_{0};
    std::thread thread_;
};
