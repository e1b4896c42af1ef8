// Recording a camera's frames to a video file through FFmpeg's libraries: lossless (FFV1 in
// Matroska, sixteen-bit samples kept) or compressed (H.264 in fragmented MP4, so that a file cut
// short is still playable). The camera's time stamps become the presentation times.
//
// The capture thread pushes frames; a writer thread of the recorder's own encodes them. The queue
// between the two holds a fixed number of frames: a recording that cannot keep up drops frames and
// counts them, it never stalls the capture thread nor grows. A write that fails (a full disk, a
// folder gone) ends the recording: the encoder is flushed and the file closed as far as the disk
// lets, and the reason is kept for the window to show.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "frame.h"

class Recorder {
  public:
    enum class Codec { Lossless, Compressed };
    struct Options {
        QString path;
        Codec codec = Codec::Lossless;
        std::uint64_t frames = 0;  // stop after this many frames; 0: until stopped
        double seconds = 0;        // stop once the camera's time has run this long; 0: until stopped
        double nominalRate = 30;   // frames per second, a hint for the compressed encoder
        std::size_t queueDepth = 16;
        std::size_t queueBytes = 256u << 20;  // the queue's frames together, raw bytes and pictures
        // Writes that would make the file larger than this many bytes fail as on a full disk.
        std::int64_t byteLimit = -1;
    };
    struct Status {
        bool running = false;  // accepting frames or still writing them
        std::uint64_t written = 0;
        std::uint64_t dropped = 0;  // frames the queue had no room for
        double seconds = 0;         // camera time from the first frame written to the last
        std::uint64_t frames = 0;   // the recording's frame limit; 0: none
        double limitSeconds = 0;    // its time limit; 0: none
        QString error;              // why the recording stopped early; empty when it did not
    };

    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // .mkv: lossless; .mp4: compressed; anything else has no codec.
    static std::optional<Codec> codecForPath(const QString& path);

    // Creates the file and starts the writer thread; false with the reason when the file cannot be
    // made. One recording per recorder.
    bool start(const Options& options, QString* error);
    // Capture thread: queues the frame, or counts it dropped when the queue is full.
    void push(const FramePtr& frame);
    // Writes what is queued, closes the file and ends the writer thread; safe to call twice.
    void stop();
    // Waits up to ms for a recording with a frame or time limit to end by itself.
    bool waitFinished(int ms);
    bool accepting() const { return accepting_.load(); }
    Status status() const;

  private:
    struct Encoder;
    void run();
    void finish(Encoder& encoder);
    void fail(const QString& reason);

    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<FramePtr> queue_;
    std::size_t queuedBytes_ = 0;
    std::atomic<bool> accepting_{false};
    bool stopping_ = false;
    bool done_ = false;
    std::uint64_t accepted_ = 0;
    Status status_;
    int fd_ = -1;
    std::thread thread_;
};
