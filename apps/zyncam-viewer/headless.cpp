/*
 * Starts the camera once, runs the snapshot and then the recording on it, and stops it again. Each
 * job makes its own CaptureThread and ends it before returning, so no grab is under way when the
 * camera stops. Results go to stdout, reasons for a failure to stderr, and a failed snapshot keeps
 * the recording from starting.
 */
#include "headless.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "capturethread.h"
#include "errortext.h"
#include "recorder.h"
#include "snapshot.h"

namespace {

// Time without a new frame after which the camera counts as silent.
constexpr int kSilenceMs = 10000;

int snapshotJob(ZYNCameraContext* camera, const QString& path) {
    std::mutex mutex;
    std::condition_variable arrived;
    FramePtr first;
    // The sink runs on the capture thread and refers to the locals above. They are declared before
    // capture, so they outlive it on every way out.
    CaptureThread capture(camera, nullptr, [&](const FramePtr& frame) {
        std::lock_guard lock(mutex);
        if (!first) first = frame;
        arrived.notify_one();
    });
    capture.start();
    {
        std::unique_lock lock(mutex);
        // The predicate covers a frame that arrives before the wait begins, and wake-ups without
        // one.
        arrived.wait_for(lock, std::chrono::milliseconds(kSilenceMs), [&] { return first != nullptr; });
    }
    // After this no sink call can come, so first is read below without the lock.
    capture.stop();
    if (!first) {
        std::fprintf(stderr, "zyncam-viewer: no frame arrived within %d s\n", kSilenceMs / 1000);
        return 1;
    }
    QString error;
    if (!snapshot::save(*first, path, &error)) {
        std::fprintf(stderr, "zyncam-viewer: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s: %d x %d %s, frame %u\n", qPrintable(path), first->width, first->height,
                qPrintable(pixelFormatName(first->pixelFormat)), first->sequence);
    return 0;
}

int recordJob(ZYNCameraContext* camera, const HeadlessJob& job) {
    Recorder::Options options;
    options.path = job.record;
    // Dereferenced without a test: the path must have a suffix codecForPath knows, which main
    // checks while reading the options.
    options.codec = *Recorder::codecForPath(job.record);
    options.frames = job.frames;
    options.seconds = job.seconds;
    auto recorder = std::make_shared<Recorder>();
    QString error;
    if (!recorder->start(options, &error)) {
        std::fprintf(stderr, "zyncam-viewer: %s\n", qPrintable(error));
        return 1;
    }
    CaptureThread capture(camera, nullptr, nullptr);
    // Nobody looks at the frames: grey ones go to the file without their BGRU picture.
    capture.setPictureWanted(false);
    // Set before start() so that the very first frame reaches the recording.
    capture.setRecorder(recorder);
    capture.start();
    QElapsedTimer silent;
    silent.start();
    std::uint64_t seen = 0;
    bool lost = false, stalled = false;
    // Ends when the recorder finishes by itself, when the camera is lost, or when the frame count
    // has stood still for more than 10 s.
    while (!recorder->waitFinished(100)) {
        const CaptureThread::Stats s = capture.stats();
        if (s.frames != seen) {
            seen = s.frames;
            silent.restart();
        }
        lost = s.cameraLost;
        stalled = silent.elapsed() > kSilenceMs;
        if (lost || stalled) break;
    }
    // The order matters: the capture thread may still push one frame through its own copy of the
    // pointer, so it is joined before the recorder stops.
    capture.setRecorder(nullptr);
    capture.stop();
    recorder->stop();
    const Recorder::Status s = recorder->status();
    const CaptureThread::Stats stream = capture.stats();
    // Printed for failed recordings too, before the checks that settle the status. The two losses
    // differ: the recorder's own drops, and gaps in the camera's sequence numbers.
    std::printf("%s: %llu frames in %.3f s, %llu dropped by the recording, %llu missed by the host\n",
                qPrintable(job.record), static_cast<unsigned long long>(s.written), s.seconds,
                static_cast<unsigned long long>(s.dropped), static_cast<unsigned long long>(stream.dropped));
    if (!s.error.isEmpty()) {
        std::fprintf(stderr, "zyncam-viewer: %s\n", qPrintable(s.error));
        return 1;
    }
    if (lost) {
        std::fprintf(stderr, "zyncam-viewer: the camera left the bus; %s holds the frames up to then\n",
                     qPrintable(job.record));
        return 1;
    }
    if (stalled) {
        std::fprintf(stderr, "zyncam-viewer: no frame arrived for %d s\n", kSilenceMs / 1000);
        return 1;
    }
    // A count of 0 means no count was asked for. With 100 asked and 60 written the job fails,
    // although the recorder reported no error.
    if (job.frames && s.written != job.frames) {
        std::fprintf(stderr, "zyncam-viewer: %llu of %llu frames recorded\n",
                     static_cast<unsigned long long>(s.written), static_cast<unsigned long long>(job.frames));
        return 1;
    }
    return 0;
}

}  // namespace

int runHeadless(ZYNCameraContext* camera, const HeadlessJob& job) {
    const VistrelResult started = vistrelStartLockNext(camera);
    if (started != VistrelOk) {
        std::fprintf(stderr, "zyncam-viewer: the camera did not start: %s\n", cli::resultText(started).c_str());
        return 1;
    }
    int status = 0;
    if (!job.snapshot.isEmpty()) status = snapshotJob(camera, job.snapshot);
    if (status == 0 && !job.record.isEmpty()) status = recordJob(camera, job);
    vistrelStop(camera);
    return status;
}
