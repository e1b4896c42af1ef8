/*
 * Builds the complete file in memory and only then writes it to disk, so encoding errors never
 * touch the target. save() chooses by suffix: pgm and ppm are assembled by hand from the frame's
 * samples or picture, while png and tiff go through exactImage() and Qt's image writer. Both
 * routes end in the same write routine, which reports system errors. Failures come back as false,
 * with the reason in error when the caller passed one.
 */
#include "snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

namespace snapshot {

namespace {

// The whole file or none of it: a write that fails (a full disk) is reported with the system's reason
// and the partial file removed, so no empty or cut-off snapshot is left behind as if it were one.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    // The error number arrives by value, so unlink() cannot change it before it is turned into
    // text. made is false when open() failed, so a file that could not be opened is not deleted.
    auto fail = [&](int why, bool made) {
        if (made) ::unlink(name.constData());
        if (error) *error = QString("%1 cannot be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(why)));
        return false;
    };
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno, false);
    // write() may take only part of the data: if 4 of 10 bytes go out, the next round offers the
    // remaining 6 from offset 4.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before close(), which may overwrite errno. A return of 0 sets no errno, so it
            // is reported as an I/O error.
            const int why = n < 0 ? errno : EIO;
            ::close(fd);
            return fail(why, true);
        }
        done += n;
    }
    // Some file systems report a failed write only on close, so its result decides too.
    if (::close(fd) != 0) return fail(errno, true);
    return true;
}

// PGM for grey samples (sixteen-bit ones most significant byte first, as the frame has them), PPM
// from the picture for everything else.
bool saveNetpbm(const Frame& frame, const QString& path, QString* error) {
    // The sample layout decides between P5 and P6, not the suffix: a grey frame saved as .ppm
    // still holds PGM data.
    const SampleLayout layout = sampleLayout(frame.pixelFormat);
    QByteArray bytes;
    if (layout == SampleLayout::Grey8 || layout == SampleLayout::Grey16) {
        const bool wide = layout == SampleLayout::Grey16;
        const int rowBytes = frame.width * (wide ? 2 : 1);
        // Rows may be longer than their pixels, so only the pixel part is copied: a Grey16 frame
        // 640 wide takes 1280 bytes from each row. The check keeps those copies inside raw.
        if (frame.rowBytes < rowBytes || frame.raw.size() < static_cast<std::size_t>(frame.rowBytes) * frame.height) {
            if (error) *error = "the frame holds fewer bytes than its size";
            return false;
        }
        bytes = QString("P5\n%1 %2\n%3\n").arg(frame.width).arg(frame.height).arg(wide ? 65535 : 255).toLatin1();
        for (int y = 0; y < frame.height; ++y)
            bytes.append(reinterpret_cast<const char*>(frame.raw.data()) + static_cast<std::size_t>(y) * frame.rowBytes,
                         rowBytes);
    } else {
        if (frame.picture.isNull()) {
            if (error) *error = "the frame has no picture";
            return false;
        }
        bytes = QString("P6\n%1 %2\n255\n").arg(frame.width).arg(frame.height).toLatin1();
        for (int y = 0; y < frame.height; ++y) {
            // Each row is fetched by itself because QImage decides the row length. The fourth byte
            // of each pixel is left out, as PPM has three per pixel.
            const auto* row = reinterpret_cast<const QRgb*>(frame.picture.constScanLine(y));
            for (int x = 0; x < frame.width; ++x) {
                bytes.append(static_cast<char>(qRed(row[x])));
                bytes.append(static_cast<char>(qGreen(row[x])));
                bytes.append(static_cast<char>(qBlue(row[x])));
            }
        }
    }
    return writeFile(path, bytes, error);
}

}  // namespace

const QStringList& suffixes() {
    // Built once and kept for the life of the program, so the returned reference stays valid.
    // save() also accepts tiff, which is not listed here.
    static const QStringList list = {"png", "tif", "pgm", "ppm"};
    return list;
}

QString fileName(std::uint32_t serial, const QString& mode, const QDateTime& when, const QString& suffix) {
    QString safe;
    // Everything but letters and digits becomes a dash, then runs of dashes shrink to one: "Mode
    // 7: (A)" turns into "Mode-7-A-" and, once trimmed, "Mode-7-A". After the shrinking at most
    // one dash is left at either end, so a single removal is enough.
    for (QChar c : mode) safe += c.isLetterOrNumber() ? c : QChar('-');
    while (safe.contains("--")) safe.replace("--", "-");
    if (safe.endsWith('-')) safe.chop(1);
    if (safe.startsWith('-')) safe.remove(0, 1);
    return QString("%1_%2_%3.%4").arg(serial).arg(safe, when.toString("yyyyMMdd-HHmmss-zzz"), suffix);
}

bool save(const Frame& frame, const QString& path, QString* error) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "pgm" || suffix == "ppm") return saveNetpbm(frame, path, error);
    if (suffix != "png" && suffix != "tif" && suffix != "tiff") {
        if (error) *error = QString("%1: unknown snapshot format (png, tif, pgm or ppm)").arg(path);
        return false;
    }
    const QImage image = exactImage(frame);
    if (image.isNull()) {
        if (error) *error = "the frame has no image to save";
        return false;
    }
    // Encoded in memory first: the encoders do not all report a failed write of the file.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named explicitly because a memory buffer has no file name to derive it from;
    // tif and tiff both select "tiff".
    QImageWriter writer(&buffer, suffix == "png" ? "png" : "tiff");
    if (!writer.write(image)) {
        if (error) *error = QString("%1 cannot be written: %2").arg(path, writer.errorString());
        return false;
    }
    buffer.close();
    return writeFile(path, bytes, error);
}

}  // namespace snapshot
