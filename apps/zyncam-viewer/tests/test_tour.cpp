// Runs the viewer's tour as ./zyn run does without a display, then reads back what it wrote: every
// picture a real image of the size the index gives, every picture listed, the walk complete.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cstdlib>

namespace {

struct Listed {
    QString file;
    int width;
    int height;
    QString caption;
};

QString tourDir(const char* name) {
    const char* tmp = std::getenv("ZYN_TEST_TMP");
    return QDir(tmp ? tmp : QDir::tempPath()).filePath(name);
}

// An image whose pixels are all the same shows nothing: a grab of an unpainted window.
bool showsSomething(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first) return true;
        }
    }
    return false;
}

class ViewerTour : public ::testing::Test {
  protected:
    void runTour(const QString& option) {
        dir_ = tourDir("viewer-tour");
        QDir(dir_).removeRecursively();
        QProcess viewer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        viewer.setProcessEnvironment(env);
        viewer.setProcessChannelMode(QProcess::MergedChannels);
        viewer.start(ZYN_VIEWER, {option, dir_});
        ASSERT_TRUE(viewer.waitForStarted(10000));
        const bool finished = viewer.waitForFinished(60000);
        output_ = QString::fromLocal8Bit(viewer.readAll());
        if (!finished) viewer.kill();
        ASSERT_TRUE(finished) << "the tour did not end within 60 s\n" << output_.toStdString();
        ASSERT_EQ(viewer.exitStatus(), QProcess::NormalExit) << output_.toStdString();
        ASSERT_EQ(viewer.exitCode(), 0) << output_.toStdString();
    }

    QVector<Listed> readIndex() {
        QFile index(QDir(dir_).filePath("index.html"));
        EXPECT_TRUE(index.open(QIODevice::ReadOnly)) << "no index.html";
        const QString html = QString::fromUtf8(index.readAll());
        QVector<Listed> listed;
        static const QRegularExpression figure(
            "<a href=\"([^\"/]+)\"><img src=\"([^\"/]+)\" width=\"(\\d+)\" height=\"(\\d+)\" "
            "alt=\"[^\"]*\"></a>"
            "<figcaption>([^<]*)</figcaption>");
        for (auto it = figure.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            EXPECT_EQ(m.captured(1), m.captured(2)) << "the link and the picture differ";
            listed.push_back({m.captured(2), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5)});
        }
        return listed;
    }

    QString dir_;
    QString output_;
};

TEST_F(ViewerTour, PicturesEveryWindowAndPageAndListsThemInTheIndex) {
    runTour("--tour");
    const QVector<Listed> listed = readIndex();
    QSet<QString> files;
    QStringList captions;
    for (const Listed& l : listed) {
        files.insert(l.file);
        captions << l.caption;
        const QImage image(QDir(dir_).filePath(l.file));
        ASSERT_FALSE(image.isNull()) << l.file.toStdString() << " is not an image";
        EXPECT_EQ(image.width(), l.width) << l.file.toStdString();
        EXPECT_EQ(image.height(), l.height) << l.file.toStdString();
        EXPECT_GE(image.width(), 100) << l.file.toStdString();
        EXPECT_GE(image.height(), 60) << l.file.toStdString();
        EXPECT_TRUE(showsSomething(image)) << l.file.toStdString() << " is blank";
    }
    // Nothing written and left out of the index, nothing listed twice.
    const QStringList written = QDir(dir_).entryList({"*.png"}, QDir::Files);
    EXPECT_EQ(written.size(), listed.size());
    EXPECT_EQ(files.size(), listed.size());
    for (const QString& f : written)
        EXPECT_TRUE(files.contains(f)) << f.toStdString() << " is not in the index";

    // The walk: the selection dialog first, the main window, the settings pages, both graph pages,
    // the version dialog last.
    ASSERT_GE(listed.size(), 6) << output_.toStdString();
    EXPECT_EQ(captions.first(), "Select Camera");
    EXPECT_TRUE(captions.at(1).startsWith("zyncam-viewer")) << captions.at(1).toStdString();
    EXPECT_GE(captions.filter(QRegularExpression("^.+ \\(\\d+\\): ")).size(), 5)
        << captions.join('\n').toStdString();
    EXPECT_EQ(captions.filter(QRegularExpression("^ZYN Image Utility: ")).size(), 2)
        << captions.join('\n').toStdString();
    EXPECT_FALSE(captions.last().startsWith("ZYN Image Utility")) << "no version dialog after the graphs";
}

}  // namespace
