/*
 * Turns queued camera frames into a Matroska or MP4 file on a thread of its own. start opens the
 * descriptor and launches run, and push hands it frames through a queue limited by count and by
 * bytes. run builds the encoder from the first frame, then converts, encodes and muxes each one;
 * the muxer's bytes reach the descriptor through sinkWrite and sinkSeek. Whatever ends the loop,
 * finish drains the encoder, closes the descriptor and sets done_. mutex_ guards the queue, its
 * byte count and the status, which both threads touch. A recorder that has started cannot be
 * started again.
 */
#include "recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Presentation times in microseconds; the camera's time stamps count 100 ns.
constexpr AVRational kTimeBase{1, 1000000};
constexpr std::uint64_t kStampsPerMicrosecond = 10;

// What one frame counts against queueBytes. push adds this sum and run subtracts it again, so both
// must compute it the same way or queuedBytes_ drifts.
std::size_t frameBytes(const Frame& frame) {
    return frame.raw.size() + static_cast<std::size_t>(frame.picture.sizeInBytes());
}

QString avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The file behind the muxer: plain writes and seeks on a descriptor, with the optional size limit
// that stands in for a full disk.
struct FileSink {
    int fd = -1;
    // A negative limit means none.
    std::int64_t limit = -1;
    int error = 0;  // errno of the first failed write
};

// The muxer's write callback: returns the full size or a negative AVERROR, with no short counts.
// The first errno stays in the sink, because the code that comes back through the muxer may say
// less about the cause.
int sinkWrite(void* opaque, std::uint8_t* data, int size) {
    auto* sink = static_cast<FileSink*>(opaque);
    // The limit is measured from the current position, not from a running total, because the muxer
    // may seek back and overwrite earlier bytes.
    const off_t at = ::lseek(sink->fd, 0, SEEK_CUR);
    std::size_t allowed = static_cast<std::size_t>(size);
    // Writes the part that still fits before failing, as a filling disk would. With a limit of
    // 1000, position 900 and size 200, 100 bytes are written and the call then reports ENOSPC.
    if (sink->limit >= 0 && at + size > sink->limit)
        allowed = at >= sink->limit ? 0 : static_cast<std::size_t>(sink->limit - at);
    std::size_t done = 0;
    while (done < allowed) {
        const ssize_t n = ::write(sink->fd, data + done, allowed - done);
        // A signal that interrupts the write before any byte is taken is no failure, so the same
        // range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!sink->error) sink->error = n < 0 ? errno : ENOSPC;
            return AVERROR(sink->error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (done < static_cast<std::size_t>(size)) {
        if (!sink->error) sink->error = ENOSPC;
        return AVERROR(ENOSPC);
    }
    return size;
}

std::int64_t sinkSeek(void* opaque, std::int64_t offset, int whence) {
    auto* sink = static_cast<FileSink*>(opaque);
    // With AVSEEK_SIZE the library asks for the file's size and expects the position to stay put,
    // so this answers from fstat without seeking.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(sink->fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek, so it is masked off and a
    // plain SEEK_ value is left.
    const off_t at = ::lseek(sink->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

}  // namespace

// Everything FFmpeg: made on the writer thread at the first frame, freed there.
struct Recorder::Encoder {
    FileSink sink;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    AVPixelFormat source = AV_PIX_FMT_NONE;  // the frame's samples as the scaler reads them
    bool headerWritten = false;
    int width = 0, height = 0;
    std::uint32_t pixelFormat = 0;
    std::uint64_t firstStamp = 0;
    std::int64_t lastPts = -1;

    // Unset members are null, which these calls accept, so an encoder whose set-up stopped halfway
    // is released the same way. The stream has no call of its own because it belongs to the format
    // context. The descriptor is not closed here; finish does that.
    ~Encoder() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&picture);
        avcodec_free_context(&codec);
        if (format) avformat_free_context(format);
        if (io) {
            // Freed through the context, not through the pointer first allocated, because
            // libavformat may have replaced the buffer. avio_context_free leaves the buffer alone.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

Recorder::~Recorder() {
    stop();
}

// Only the suffix counts, in either case: "a.MKV" is lossless, while a name without a suffix
// yields no codec.
std::optional<Recorder::Codec> Recorder::codecForPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "mkv") return Codec::Lossless;
    if (suffix == "mp4") return Codec::Compressed;
    return std::nullopt;
}

bool Recorder::start(const Options& options, QString* error) {
    // thread_ is joinable from a successful start until stop joins it, and done_ stays set after
    // that. A start that failed to open its file sets neither, so it may be tried again.
    if (thread_.joinable() || done_) {
        if (error) *error = "this recorder has recorded already";
        return false;
    }
    // The libraries' own chatter stays out of the tool's output; failures come back as codes.
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray path = QFile::encodeName(options.path);
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        if (error) *error = QString("%1 cannot be written: %2").arg(options.path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    options_ = options;
    // With a depth of 0 the test in push would find even an empty queue full and drop every frame.
    if (options_.queueDepth == 0) options_.queueDepth = 1;
    status_ = Status{};
    status_.running = true;
    status_.frames = options_.frames;
    status_.limitSeconds = options_.seconds;
    // Must be set before the thread starts: run takes an empty queue with accepting_ false as the
    // end of the recording and would finish at once.
    accepting_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Recorder::push(const FramePtr& frame) {
    // A cheap test without the lock for frames that arrive when nothing records. It is repeated
    // under the lock, since the writer may end the recording in between.
    if (!frame || !accepting_) return;
    {
        std::lock_guard lock(mutex_);
        if (!accepting_) return;
        const std::size_t bytes = frameBytes(*frame);
        // A frame always fits an empty queue, however large it is.
        if (queue_.size() >= options_.queueDepth || (!queue_.empty() && queuedBytes_ + bytes > options_.queueBytes)) {
            ++status_.dropped;
            return;
        }
        queue_.push_back(frame);
        queuedBytes_ += bytes;
        // The last frame of a counted recording: nothing more is taken.
        if (options_.frames && ++accepted_ >= options_.frames) accepting_ = false;
    }
    wake_.notify_one();
}

// Frames already queued are still written, because run leaves its loop only on an empty queue or
// an error. The join therefore waits for the encoder to work through them and for the file to be
// closed.
void Recorder::stop() {
    {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

bool Recorder::waitFinished(int ms) {
    std::unique_lock lock(mutex_);
    // done_ is set after the descriptor is closed, so true means that the file is complete on this
    // side. False means that the time ran out first.
    return finished_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
}

Recorder::Status Recorder::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

// Called on the writer thread without mutex_ held, since it takes the lock itself. The first
// reason is kept, and the frames still queued are discarded without being counted as dropped.
void Recorder::fail(const QString& reason) {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    if (status_.error.isEmpty()) status_.error = reason;
    queue_.clear();
    queuedBytes_ = 0;
}

namespace {

// The encoder's pixel format and the scaler's source format for the frame's samples.
struct Formats {
    AVPixelFormat source;
    AVPixelFormat encoded;
};

// The sixteen-bit sources are big-endian and the lossless targets little-endian, so the values
// survive and only the byte order changes. The compressed file takes eight-bit 4:2:0 whatever the
// source.
Formats formatsFor(std::uint32_t pixelFormat, Recorder::Codec codec) {
    const bool lossless = codec == Recorder::Codec::Lossless;
    switch (sampleLayout(pixelFormat)) {
        case SampleLayout::Grey8:
            return {AV_PIX_FMT_GRAY8, lossless ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_YUV420P};
        case SampleLayout::Grey16:
            return {AV_PIX_FMT_GRAY16BE, lossless ? AV_PIX_FMT_GRAY16LE : AV_PIX_FMT_YUV420P};
        case SampleLayout::Rgb16:
            return {AV_PIX_FMT_RGB48BE, lossless ? AV_PIX_FMT_RGB48LE : AV_PIX_FMT_YUV420P};
        case SampleLayout::Colour8:
            break;
    }
    // QImage's RGB32 is blue, green, red, unused in memory.
    return {AV_PIX_FMT_BGR0, lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P};
}

}  // namespace

void Recorder::run() {
    Encoder enc;
    enc.sink.fd = fd_;
    enc.sink.limit = options_.byteLimit;
    const bool lossless = options_.codec == Codec::Lossless;

    // Builds the encoder, muxer and conversion from the first frame, and returns an empty string
    // on success or the reason for failure. On failure the parts made so far stay in enc for its
    // destructor.
    auto open = [&](const Frame& first) -> QString {
        const Formats formats = formatsFor(first.pixelFormat, options_.codec);
        enc.source = formats.source;
        enc.width = first.width;
        enc.height = first.height;
        enc.pixelFormat = first.pixelFormat;
        enc.firstStamp = first.captureTime;
        // 4:2:0 wants an even size: the compressed file leaves out an odd last row or column.
        const int outWidth = lossless ? first.width : first.width & ~1;
        const int outHeight = lossless ? first.height : first.height & ~1;
        if (outWidth <= 0 || outHeight <= 0) return "the frame is too small to record";

        const char* muxer = lossless ? "matroska" : "mp4";
        if (int r = avformat_alloc_output_context2(&enc.format, nullptr, muxer, nullptr); r < 0)
            return QString("no %1 muxer: %2").arg(muxer, avText(r));
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
        // The 1 makes the context writable. It keeps a pointer to enc.sink, so enc has to stay in
        // place while the muxer is in use.
        enc.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &enc.sink, nullptr, sinkWrite, sinkSeek);
        if (!enc.io) {
            av_free(buffer);
            return "out of memory";
        }
        enc.format->pb = enc.io;
        enc.format->flags |= AVFMT_FLAG_CUSTOM_IO;

        const AVCodec* codec = avcodec_find_encoder(lossless ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_H264);
        if (!codec) return lossless ? "no FFV1 encoder" : "no H.264 encoder";
        enc.codec = avcodec_alloc_context3(codec);
        enc.stream = avformat_new_stream(enc.format, nullptr);
        enc.picture = av_frame_alloc();
        enc.packet = av_packet_alloc();
        if (!enc.codec || !enc.stream || !enc.picture || !enc.packet) return "out of memory";
        enc.codec->width = outWidth;
        enc.codec->height = outHeight;
        enc.codec->pix_fmt = formats.encoded;
        enc.codec->time_base = kTimeBase;
        const double rate = options_.nominalRate > 0 ? options_.nominalRate : 30.0;
        enc.codec->framerate = av_d2q(rate, 100000);
        // Half the processor's threads, between 1 and 8: 6 give 3, 32 give 8, and an unknown
        // count, reported as 0, gives 1.
        enc.codec->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u));
        // Such containers keep the codec's headers once, at the file's start, instead of in the
        // packets. The flag must be set before the encoder opens, and the parameters copied
        // afterwards carry those headers.
        if (enc.format->oformat->flags & AVFMT_GLOBALHEADER) enc.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* codecOptions = nullptr;
        if (lossless) {
            // Version 3 codes slices in parallel and checks each with a CRC.
            av_dict_set(&codecOptions, "level", "3", 0);
            av_dict_set(&codecOptions, "slices", "16", 0);
            av_dict_set(&codecOptions, "slicecrc", "1", 0);
            // Every frame is a key frame and can be decoded without its neighbours.
            enc.codec->gop_size = 1;
        } else {
            av_dict_set(&codecOptions, "preset", "veryfast", 0);
            av_dict_set(&codecOptions, "crf", "18", 0);
            // About one key frame per second: 29.97 gives 30. A rate below one half rounds to 0
            // and is raised to 1. As each key frame starts a fragment, this also bounds how much a
            // cut file loses.
            enc.codec->gop_size = std::max(1, static_cast<int>(std::lround(rate)));
            enc.codec->max_b_frames = 0;
        }
        const int opened = avcodec_open2(enc.codec, codec, &codecOptions);
        av_dict_free(&codecOptions);
        if (opened < 0) return QString("the encoder did not open: %1").arg(avText(opened));
        if (int r = avcodec_parameters_from_context(enc.stream->codecpar, enc.codec); r < 0) return avText(r);
        // Only a proposal: writing the header may change the stream's time base, which is why
        // packets are rescaled before they are muxed.
        enc.stream->time_base = kTimeBase;

        enc.picture->format = formats.encoded;
        enc.picture->width = outWidth;
        enc.picture->height = outHeight;
        if (int r = av_frame_get_buffer(enc.picture, 0); r < 0) return avText(r);
        if (formats.source != formats.encoded || outWidth != first.width || outHeight != first.height) {
            // Input and output have the same size, so only the samples are converted. An odd last
            // column is skipped because each row is read for outWidth pixels and then advanced by
            // the full stride.
            enc.scaler = sws_getContext(outWidth, outHeight, formats.source, outWidth, outHeight, formats.encoded,
                                        SWS_POINT, nullptr, nullptr, nullptr);
            // Grey16 and RGB16 are only byte-swapped for the lossless file, which needs no scaler.
            if (!enc.scaler && !lossless) return "no conversion to the encoder's pixel format";
        }

        AVDictionary* muxOptions = nullptr;
        // A fragment per key frame: a file cut short by a full disk still plays up to its last fragment.
        if (!lossless) av_dict_set(&muxOptions, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        const int header = avformat_write_header(enc.format, &muxOptions);
        av_dict_free(&muxOptions);
        if (header < 0) return QString("the file header could not be written: %1").arg(avText(header));
        // finish looks at this flag, because a trailer may only follow a header that was written.
        enc.headerWritten = true;
        return {};
    };

    // Takes every packet the encoder has ready. EAGAIN means that it wants another frame first,
    // which is a normal end here and not an error.
    auto writePackets = [&]() -> int {
        for (;;) {
            int r = avcodec_receive_packet(enc.codec, enc.packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
            if (r < 0) return r;
            av_packet_rescale_ts(enc.packet, enc.codec->time_base, enc.stream->time_base);
            enc.packet->stream_index = enc.stream->index;
            r = av_interleaved_write_frame(enc.format, enc.packet);
            if (r < 0) return r;
        }
    };

    // The frame's samples into the encoder's picture.
    auto fill = [&](const Frame& frame) -> bool {
        // The encoder may still hold a reference to the last picture's buffer; this gives a fresh
        // one in that case, so that filling it does not alter a frame being encoded.
        if (av_frame_make_writable(enc.picture) < 0) return false;
        const std::uint8_t* src = frame.raw.data();
        int srcStride = frame.rowBytes;
        if (sampleLayout(frame.pixelFormat) == SampleLayout::Colour8) {
            if (frame.picture.isNull()) return false;
            src = frame.picture.constBits();
            srcStride = static_cast<int>(frame.picture.bytesPerLine());
        } else if (frame.raw.size() < static_cast<std::size_t>(frame.rowBytes) * frame.height) {
            return false;
        }
        if (enc.scaler) {
            const std::uint8_t* planes[4] = {src, nullptr, nullptr, nullptr};
            const int strides[4] = {srcStride, 0, 0, 0};
            // Passing the encoder's height rather than the frame's leaves out an odd last row.
            sws_scale(enc.scaler, planes, strides, 0, enc.codec->height, enc.picture->data, enc.picture->linesize);
            return true;
        }
        const bool swap = enc.source == AV_PIX_FMT_GRAY16BE || enc.source == AV_PIX_FMT_RGB48BE;
        // The bytes of samples in a row without padding, for example 1280 for 640 pixels of
        // Grey16. Source and target rows may be longer, so each side advances by its own stride.
        const int bytes = av_image_get_linesize(enc.source, frame.width, 0);
        for (int y = 0; y < frame.height; ++y) {
            const std::uint8_t* in = src + static_cast<std::size_t>(y) * srcStride;
            std::uint8_t* out = enc.picture->data[0] + static_cast<std::size_t>(y) * enc.picture->linesize[0];
            if (!swap) {
                std::memcpy(out, in, static_cast<std::size_t>(bytes));
                continue;
            }
            // Swaps the two bytes of each sample: 12 34 becomes 34 12.
            for (int i = 0; i + 1 < bytes; i += 2) {
                out[i] = in[i + 1];
                out[i + 1] = in[i];
            }
        }
        return true;
    };

    // Prefers the sink's errno, such as a full disk, to the code the library passed on. It calls
    // status, which locks mutex_, so the caller must not hold that lock.
    auto writeError = [&](int code) {
        const int why = enc.sink.error ? AVERROR(enc.sink.error) : code;
        return QString("writing %1 failed after %2 frames: %3")
            .arg(options_.path)
            .arg(status().written)
            .arg(avText(why));
    };

    for (;;) {
        FramePtr frame;
        {
            std::unique_lock lock(mutex_);
            // The lock is given up while waiting and again before encoding, so a slow encoder does
            // not hold up push.
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || (!accepting_ && queue_.empty()); });
            if (queue_.empty()) break;  // stopped, or the last counted frame is written
            frame = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= frameBytes(*frame);
        }
        if (!enc.format) {
            if (QString why = open(*frame); !why.isEmpty()) {
                fail(enc.sink.error ? writeError(0) : why);
                break;
            }
        }
        // The encoder, picture and scaler are fixed to the first frame's size and format, so a
        // frame of another shape ends the recording.
        if (frame->width != enc.width || frame->height != enc.height || frame->pixelFormat != enc.pixelFormat) {
            fail(QString("the camera changed its image from %1 x %2 %3 to %4 x %5 %6")
                     .arg(enc.width)
                     .arg(enc.height)
                     .arg(pixelFormatName(enc.pixelFormat))
                     .arg(frame->width)
                     .arg(frame->height)
                     .arg(pixelFormatName(frame->pixelFormat)));
            break;
        }
        const std::uint64_t elapsed = frame->captureTime >= enc.firstStamp ? frame->captureTime - enc.firstStamp : 0;
        // Stamps of 100 ns make 1e7 a second. With a limit of 2 seconds, the first frame at
        // 20,000,000 stamps or more ends the recording and is not written itself.
        if (options_.seconds > 0 && static_cast<double>(elapsed) / 1e7 >= options_.seconds) {
            std::lock_guard lock(mutex_);
            accepting_ = false;
            queue_.clear();
            queuedBytes_ = 0;
            break;
        }
        // Presentation times only grow, even if two frames carry one time stamp.
        std::int64_t pts = static_cast<std::int64_t>(elapsed / kStampsPerMicrosecond);
        // lastPts starts at -1, so the first frame gets 0. A second frame with the same stamp gets
        // 1, and one stamped before the first also moves on by one microsecond.
        if (pts <= enc.lastPts) pts = enc.lastPts + 1;
        enc.lastPts = pts;
        if (!fill(*frame)) {
            fail("a frame could not be converted for the encoder");
            break;
        }
        enc.picture->pts = pts;
        int r = avcodec_send_frame(enc.codec, enc.picture);
        if (r >= 0) r = writePackets();
        if (r < 0) {
            fail(writeError(r));
            break;
        }
        std::lock_guard lock(mutex_);
        ++status_.written;
        status_.seconds = static_cast<double>(pts) / 1e6;
    }
    finish(enc);
}

// Runs once, at the end of run on every path, including when no frame came and the encoder was
// never built.
void Recorder::finish(Encoder& enc) {
    if (enc.codec && enc.headerWritten) {
        // The encoder's delayed packets, then the muxer's index; a full disk may refuse both, and the
        // file then ends with the last packet that fitted.
        if (avcodec_send_frame(enc.codec, nullptr) >= 0) {
            while (avcodec_receive_packet(enc.codec, enc.packet) >= 0) {
                av_packet_rescale_ts(enc.packet, enc.codec->time_base, enc.stream->time_base);
                enc.packet->stream_index = enc.stream->index;
                if (av_interleaved_write_frame(enc.format, enc.packet) < 0) break;
            }
        }
        av_write_trailer(enc.format);
    }
    // Bytes may still sit in the I/O buffer, and they must reach the descriptor before it is
    // closed.
    if (enc.io) avio_flush(enc.io);
    const int closed = ::close(fd_);
    fd_ = -1;
    std::lock_guard lock(mutex_);
    // Catches a write that failed only during the drain, trailer or flush. An error already set by
    // fail is kept.
    if (enc.sink.error && status_.error.isEmpty())
        status_.error = QString("writing %1 failed after %2 frames: %3")
                            .arg(options_.path)
                            .arg(status_.written)
                            .arg(QString::fromLocal8Bit(std::strerror(enc.sink.error)));
    if (closed != 0 && status_.error.isEmpty()) status_.error = QString("%1 could not be closed").arg(options_.path);
    accepting_ = false;
    queue_.clear();
    queuedBytes_ = 0;
    status_.running = false;
    // Set under the same lock as the final status, so whoever sees waitFinished return true also
    // reads the finished counts and the error.
    done_ = true;
    finished_.notify_all();
}
