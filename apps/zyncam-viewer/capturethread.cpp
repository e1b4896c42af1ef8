#include "capturethread.h"

#include <chrono>
#include <utility>

namespace {
// Short enough that stop() is answered promptly, long enough not to spin on a slow camera.
constexpr std::uint32_t kGrabTimeoutMs = 200;
}  // namespace

CaptureThread::CaptureThread(ZYNCameraContext* camera, GuiContext gui, FrameSink sink)
    : camera_(camera), gui_(gui), sink_(std::move(sink)) {}

CaptureThread::~CaptureThread() {
    stop();
}

void CaptureThread::start() {
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] { run(); });
}

void CaptureThread::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void CaptureThread::run() {
    while (running_) {
        ImageRecord image{};
        if (vistrelGrabImage(camera_, &image, kGrabTimeoutMs) != VistrelOk) {
            // A timeout has already waited; any other failure would return at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (gui_) zyncamguiUpdateGraphWindowImage(gui_, camera_, &image);
        QImage picture;
        if (image.rows > 0 && image.columns > 0) {
            picture = QImage(image.columns, image.rows, QImage::Format_RGB32);
            ImageRecord bgru{};
            bgru.rows = image.rows;
            bgru.columns = image.columns;
            bgru.rowIncrement = static_cast<std::int32_t>(picture.bytesPerLine());
            bgru.data = picture.bits();
            bgru.pixelFormat = PixelFormatBgru;
            if (vistrelConvertImage(camera_, &image, &bgru) != VistrelOk) picture = QImage();
        }
        vistrelReleaseImage(camera_, &image);
        ++frames_;
        if (!picture.isNull() && sink_) sink_(picture);
    }
}
