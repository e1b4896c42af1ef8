/*
 * Sets up a private environment for one test process and decodes recordings so that tests can
 * check them. Folders, bus file and environment variables are made during static initialisation,
 * as the value of kDir, so they are in place when app() first builds the application; scratch()
 * hands out folders below the same directory. decode() uses none of that: it takes a path and
 * reports trouble in the result's error text.
 */
#include "viewertestenv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace viewertest {

namespace {

// Each level is made on its own because mkdir creates one directory at a time; one that exists is
// left as it is. With ZYN_TEST_TMP=/work and process id 4242 the result is /work/cameratool/4242;
// an unset or empty variable gives /tmp.
std::string processDir() {
    const char* tmp = std::getenv("ZYN_TEST_TMP");
    const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/cameratool";
    mkdir(tmp && *tmp ? tmp : "/tmp", 0700);
    mkdir(base.c_str(), 0700);
    const std::string dir = base + "/" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    return dir;
}

// Set before any context or QSettings exists: the environment of this process's tests.
const std::string kDir = [] {
    const std::string dir = processDir();
    const std::string runtime = dir + "/runtime", config = dir + "/config", bus = dir + "/bus.json";
    // The folder is named by process id, which a later run may be given again: nothing of an earlier
    // run (its simulated bus above all) is kept.
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
    std::filesystem::remove_all(config, ec);
    mkdir(runtime.c_str(), 0700);
    mkdir(config.c_str(), 0700);
    // The serials must stay equal to kColourSerial and kMonoSerial. The temporary stream closes at
    // the end of this statement, so the file is complete before ZYN_SIM_BUS names it.
    std::ofstream(bus) << R"({"cameras": [{"profile": "colour-f7", "serial": 111},)"
                       << R"( {"profile": "mono-fixed", "serial": 222}]})" << "\n";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("ZYN_SIM_BUS", bus.c_str(), 1);
    setenv("ZYN_SIM_FLASH_DIR", (dir + "/flash").c_str(), 1);
    return dir;
}();

}  // namespace

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_cameratool";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the libraries' own statics may outlive any order we could give it at exit.
    static QApplication* instance = [] {
        auto* a = new QApplication(argc, argv);
        QCoreApplication::setOrganizationName("zynvistrel");
        QCoreApplication::setApplicationName("zyncam-viewer");
        return a;
    }();
    return *instance;
}

// The name must not be empty: the path would then be the process directory itself, with the
// runtime folder and bus file in it. Asking again for the same name empties the folder.
QString scratch(const QString& name) {
    QDir dir(QString::fromStdString(kDir) + "/" + name);
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path();
}

// Events are processed while waiting, so queued calls arrive. done() runs once more after the loop
// and must bear repeated calls.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

Decoded decode(const QString& path) {
    Decoded out;
    AVFormatContext* format = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (avformat_open_input(&format, file.constData(), nullptr, nullptr) < 0) {
        out.error = "not a media file";
        return out;
    }
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int index = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0)
        index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        out.error = "no video stream";
    } else {
        AVStream* stream = format->streams[index];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, stream->codecpar);
        if (!decoder || avcodec_open2(codec, decoder, nullptr) < 0) {
            out.error = "no decoder";
        } else {
            out.codec = decoder->name;
            auto take = [&] {
                while (avcodec_receive_frame(codec, frame) >= 0) {
                    out.width = frame->width;
                    out.height = frame->height;
                    out.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
                    const std::int64_t ts = frame->best_effort_timestamp;
                    // Stream ticks become microseconds: 40 ticks of 1/1000 s give 40000.
                    out.pts.push_back(av_rescale_q(ts, stream->time_base, AVRational{1, 1000000}));
                    if (out.pts.size() == 1) {
                        // linesize[0] may include padding, so the bytes of a real row are
                        // computed: 100 pixels of 16-bit grey give 200.
                        const int bytes = av_image_get_linesize(static_cast<AVPixelFormat>(frame->format), frame->width, 0);
                        for (int y = 0; y < frame->height; ++y)
                            out.firstPlane.insert(out.firstPlane.end(), frame->data[0] + y * frame->linesize[0],
                                                  frame->data[0] + y * frame->linesize[0] + bytes);
                    }
                }
            };
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0) take();
                av_packet_unref(packet);
            }
            // A null packet starts draining: frames the decoder still holds back for reordering
            // come out now, and would otherwise be lacking in pts.
            avcodec_send_packet(codec, nullptr);
            take();
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return out;
}

}  // namespace viewertest
