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
    // Runs the tour to its end; exitCode is what the viewer is expected to exit with.
    void runTour(const QString& option, const QString& busFile = {}, int exitCode = 0) {
        dir_ = tourDir(busFile.isEmpty() ? "viewer-tour" : "viewer-tour-bad-bus");
        QDir(dir_).removeRecursively();
        QProcess viewer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("ZYN_SIM_BUS", busFile);
        // A runtime directory of its own: the tours change their cameras, and may run beside other tests.
        // Made afresh: the simulated bus a run leaves there must not carry into the next.
        const QString runtime = dir_ + "-runtime";
        QDir(runtime).removeRecursively();
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", runtime);
        viewer.setProcessEnvironment(env);
        viewer.setProcessChannelMode(QProcess::MergedChannels);
        viewer.start(ZYN_VIEWER, {option, dir_});
        ASSERT_TRUE(viewer.waitForStarted(10000));
        const bool finished = viewer.waitForFinished(80000);
        output_ = QString::fromLocal8Bit(viewer.readAll());
        if (!finished) viewer.kill();
        ASSERT_TRUE(finished) << "the tour did not end within 80 s\n" << output_.toStdString();
        ASSERT_EQ(viewer.exitStatus(), QProcess::NormalExit) << output_.toStdString();
        ASSERT_EQ(viewer.exitCode(), exitCode) << output_.toStdString();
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

    // The walk, once per camera of the default bus, the most capable first: the selection dialog, the
    // main window, the settings pages, both graph pages, the version dialog last. No error box on the
    // way, and (the exit code) no layout fault in any picture.
    EXPECT_EQ(captions.filter(QRegularExpression("^Message")).size(), 0) << captions.join('\n').toStdString();
    QVector<int> starts;
    for (int i = 0; i < captions.size(); ++i)
        if (captions[i] == "Select Camera") starts << i;
    ASSERT_EQ(starts.size(), 3) << captions.join('\n').toStdString();
    EXPECT_EQ(starts.first(), 0);
    starts << captions.size();
    const QStringList serials = {"7100001", "7400001", "7200001"};
    for (int c = 0; c < 3; ++c) {
        const QStringList walk = captions.mid(starts[c], starts[c + 1] - starts[c]);
        SCOPED_TRACE(walk.join('\n').toStdString());
        ASSERT_GE(walk.size(), 6);
        EXPECT_TRUE(walk.at(1).startsWith("zyncam-viewer")) << walk.at(1).toStdString();
        EXPECT_TRUE(walk.at(1).contains(serials[c])) << walk.at(1).toStdString();
        EXPECT_GE(walk.filter(QRegularExpression("^.+ \\(" + serials[c] + "\\): ")).size(), 12);
        EXPECT_EQ(walk.filter(QRegularExpression("^ZYN Image Utility: ")).size(), 2);
        EXPECT_FALSE(walk.last().startsWith("ZYN Image Utility")) << "no version dialog after the graphs";
    }
    // The contents list the cameras, each with its pages.
    QFile index(QDir(dir_).filePath("index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(index.readAll());
    static const QRegularExpression camera("<li><a href=\"#camera-(\\d)\">([^<]*)</a><ul>(.*?)</ul></li>");
    int cameras = 0;
    for (auto it = camera.globalMatch(html); it.hasNext(); ++cameras) {
        const auto m = it.next();
        EXPECT_TRUE(m.captured(2).contains(serials.value(cameras))) << m.captured(2).toStdString();
        EXPECT_TRUE(m.captured(3).contains("General Settings")) << m.captured(3).toStdString();
        EXPECT_TRUE(m.captured(3).contains("Topology")) << m.captured(3).toStdString();
        EXPECT_TRUE(html.contains(QString("<h2 id=\"camera-%1\">").arg(m.captured(1))));
    }
    EXPECT_EQ(cameras, 3);
}

// A bus description that cannot be used reaches the user as a message box naming the fault, before the
// (empty) camera list; the viewer then ends with a failure.
TEST_F(ViewerTour, ABrokenBusDescriptionIsShownInAMessageBox) {
    const QString bus = tourDir("viewer-tour-bad-bus.json");
    QFile file(bus);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"cameras": [{"profile": "no-such-profile"}]})");
    file.close();
    runTour("--tour", bus, 1);
    const QVector<Listed> listed = readIndex();
    ASSERT_GE(listed.size(), 2) << output_.toStdString();
    EXPECT_EQ(listed[0].caption, "Camera bus");
    EXPECT_EQ(listed[1].caption, "Select Camera");
    EXPECT_TRUE(output_.contains("unknown profile \"no-such-profile\"")) << output_.toStdString();
}

}  // namespace
