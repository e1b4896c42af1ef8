// The capture thread: grabs every frame of a started camera, hands it to the graph window, keeps a
// copy of its bytes and its BGRU picture, measures the stream and feeds a recording when one runs.
// It never touches a widget; the sink it is given is called on the capture thread and must post to
// the window thread itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "frame.h"

class Recorder;

class CaptureThread {
  public:
    using FrameSink = std::function<void(const FramePtr&)>;
    // Called on the capture thread between grabs, every pollMs: where the camera's state is read
    // that the grabs themselves read too (its mode), so that nothing else reads it meanwhile.
    using Poll = std::function<void()>;

    // The stream over the last second.
    struct Stats {
        double framesPerSecond = 0;  // from the camera's time stamps
        double megabytesPerSecond = 0;
        std::uint64_t frames = 0;   // frames grabbed since start
        std::uint64_t dropped = 0;  // frames the host missed: gaps in the camera's sequence numbers
        bool cameraLost = false;    // grabbing fails for another reason than a timeout
    };

    CaptureThread(ZYNCameraContext* camera, GuiContext gui, FrameSink sink);
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    void start();
    // Returns once the thread has released its last frame and ended.
    void stop();
    std::uint64_t frames() const { return frames_.load(); }
    Stats stats() const;
    // The recording that gets every frame from now on; null ends the feeding.
    void setRecorder(std::shared_ptr<Recorder> recorder);
    // Set before start().
    void setPoll(Poll poll, int pollMs) {
        poll_ = std::move(poll);
        pollMs_ = pollMs;
    }
    // Whether the next frame gets its BGRU picture; grey frames that nobody shows skip the conversion.
    void setPictureWanted(bool wanted) { pictureWanted_ = wanted; }

  private:
    struct Sample {
        std::int64_t hostNs;
        std::uint64_t stamp;
        std::size_t bytes;
    };
    void run();
    void measure(const Frame& frame);

    ZYNCameraContext* camera_;
    GuiContext gui_;
    FrameSink sink_;
    Poll poll_;
    int pollMs_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> pictureWanted_{true};
    std::atomic<std::uint64_t> frames_{0};
    mutable std::mutex mutex_;
    std::deque<Sample> window_;
    std::uint64_t dropped_ = 0;
    bool haveSequence_ = false;
    std::uint32_t lastSequence_ = 0;
    bool lost_ = false;
    std::shared_ptr<Recorder> recorder_;
    std::thread thread_;
};
