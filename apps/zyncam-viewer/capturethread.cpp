/*
 * Runs a loop on its own thread that grabs an image, copies it into a Frame, gives the image back
 * to the camera library and passes the copy first to the recorder, then to the sink. One mutex
 * guards the sample window, the sequence state, the loss flag and the recorder pointer, which
 * callers on other threads read or replace. The run flag, frame count and picture flag are atomics
 * instead. The poll callback has neither protection, so it has to be in place before start().
 */
#include "capturethread.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "recorder.h"

namespace {
// Short enough that stop() is answered promptly, long enough not to spin on a slow camera.
constexpr std::uint32_t kGrabTimeoutMs = 200;
// Grab failures in a row, other than timeouts, after which the camera counts as gone.
constexpr int kFailuresForLoss = 5;
constexpr std::int64_t kWindowNs = 1000000000;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Joins the high word in opaque1[2] and the low word in opaque1[1]: 1 and 5 give 2^32 + 5. The
// cast comes before the shift because a 32-bit value cannot be shifted by 32.
std::uint64_t stampOf(const ImageRecord& image) {
    return static_cast<std::uint64_t>(image.opaque1[2]) << 32 | image.opaque1[1];
}

}  // namespace

CaptureThread::CaptureThread(ZYNCameraContext* camera, GuiContext gui, FrameSink sink)
    : camera_(camera), gui_(gui), sink_(std::move(sink)) {}

CaptureThread::~CaptureThread() {
    stop();
}

void CaptureThread::start() {
    if (running_.exchange(true)) return;
    {
        std::lock_guard lock(mutex_);
        window_.clear();
        dropped_ = 0;
        // The first frame of a new run must not be compared with the last number of the previous
        // one, or the jump would count as dropped frames.
        haveSequence_ = false;
        lost_ = false;
    }
    frames_ = 0;
    thread_ = std::thread([this] { run(); });
}

// The flag is read once per round, so the join lasts until the current grab and its frame are
// done. The sink and the poll must not call this: they run on the thread being joined.
void CaptureThread::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

// run() copies the pointer for each frame and pushes outside the lock, so the old recorder may
// still get one frame after this returns.
void CaptureThread::setRecorder(std::shared_ptr<Recorder> recorder) {
    std::lock_guard lock(mutex_);
    recorder_ = std::move(recorder);
}

CaptureThread::Stats CaptureThread::stats() const {
    Stats s;
    s.frames = frames_.load();
    std::lock_guard lock(mutex_);
    s.dropped = dropped_;
    s.cameraLost = lost_;
    const std::int64_t now = nowNs();
    // Only the last second counts: a stream that stopped shows nothing.
    auto first = window_.begin();
    while (first != window_.end() && now - first->hostNs > kWindowNs) ++first;
    const auto n = std::distance(first, window_.end());
    // n samples span n - 1 intervals, so the oldest sample's bytes are left out. Stamps count 100
    // ns: 31 samples across 10,000,000 units give 1 s and 30 frames per second.
    if (n >= 2) {
        const double span = static_cast<double>(window_.back().stamp - first->stamp) / 1e7;
        std::size_t bytes = 0;
        for (auto i = std::next(first); i != window_.end(); ++i) bytes += i->bytes;
        if (span > 0) {
            s.framesPerSecond = static_cast<double>(n - 1) / span;
            s.megabytesPerSecond = static_cast<double>(bytes) / span / 1e6;
        }
    }
    return s;
}

void CaptureThread::measure(const Frame& frame) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = nowNs();
    window_.push_back({now, frame.captureTime, frame.raw.size()});
    while (!window_.empty() && now - window_.front().hostNs > kWindowNs) window_.pop_front();
    if (haveSequence_) {
        // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFFF to 1 the gap is 2, one
        // frame dropped. A repeated number gives 0, and a step backwards gives a huge gap; neither
        // is counted.
        const std::uint32_t gap = frame.sequence - lastSequence_;
        if (gap > 1 && gap < 0x80000000u) dropped_ += gap - 1;
    }
    haveSequence_ = true;
    lastSequence_ = frame.sequence;
    lost_ = false;
}

void CaptureThread::run() {
    int failures = 0;
    std::int64_t polled = 0;
    while (running_) {
        // Widened before multiplying, since 3000 ms is already 3,000,000,000 ns, too much for a
        // 32-bit int.
        if (poll_ && nowNs() - polled >= std::int64_t{pollMs_} * 1000000) {
            polled = nowNs();
            poll_();
        }
        ImageRecord image{};
        const VistrelResult r = vistrelGrabImage(camera_, &image, kGrabTimeoutMs);
        if (r != VistrelOk) {
            // A timeout has already waited; any other failure would return at once.
            if (r != VistrelTransferTimeout && ++failures >= kFailuresForLoss) {
                // Loss only raises a flag. The loop keeps trying, and measure() clears the flag
                // with the next good frame.
                std::lock_guard lock(mutex_);
                lost_ = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        failures = 0;
        if (gui_) zyncamguiUpdateGraphWindowImage(gui_, camera_, &image);
        auto frame = std::make_shared<Frame>();
        frame->width = image.columns;
        frame->height = image.rows;
        frame->pixelFormat = image.pixelFormat;
        frame->rowBytes = image.rowIncrement;
        frame->sequence = image.opaque1[0];
        frame->captureTime = stampOf(image);
        // An image without size or data still goes on as a frame, with empty raw bytes and no
        // picture.
        if (image.rows > 0 && image.columns > 0 && image.data) {
            const std::size_t size = static_cast<std::size_t>(image.rows) * static_cast<std::size_t>(image.rowIncrement);
            frame->raw.assign(image.data, image.data + size);
            // Colour frames are kept as their picture; grey ones only when the live view shows them.
            if (pictureWanted_ || sampleLayout(image.pixelFormat) == SampleLayout::Colour8) {
                QImage picture(image.columns, image.rows, QImage::Format_RGB32);
                ImageRecord bgru{};
                bgru.rows = image.rows;
                bgru.columns = image.columns;
                // The picture's own row length is passed so that the conversion writes straight
                // into QImage's memory.
                bgru.rowIncrement = static_cast<std::int32_t>(picture.bytesPerLine());
                bgru.data = picture.bits();
                bgru.pixelFormat = PixelFormatBgru;
                if (vistrelConvertImage(camera_, &image, &bgru) == VistrelOk) frame->picture = std::move(picture);
            }
        }
        // Comes after the last use of image.data; from here on only the frame's own copies are
        // used.
        vistrelReleaseImage(camera_, &image);
        ++frames_;
        measure(*frame);
        std::shared_ptr<Recorder> recorder;
        {
            // Holding a copy keeps the recorder alive through push() even if it is replaced
            // meanwhile, and the lock is not held while pushing.
            std::lock_guard lock(mutex_);
            recorder = recorder_;
        }
        const FramePtr shared = std::move(frame);
        if (recorder) recorder->push(shared);
        if (sink_) sink_(shared);
    }
}
