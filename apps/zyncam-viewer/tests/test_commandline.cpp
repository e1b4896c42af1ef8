// zyncam-viewer's command line as scripts use it: the jobs that run without a window, their exit
// statuses and messages, and the files they leave.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <algorithm>

#include "viewertestenv.h"

namespace {

// What a run of the viewer left behind. The status stays -1 when there is no exit code to report.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Runs the viewer to its end and collects both of its outputs. A run that takes longer than ms
// milliseconds is killed and keeps status -1, so it fails any check for 0, 1 or 2.
Outcome viewer(const QStringList& args, int ms = 60000) {
    QProcess p;
    p.start(ZYN_VIEWER, args);
    Outcome r;
    if (!p.waitForFinished(ms)) {
        // kill only asks for the end; the second wait collects the process, so that the QProcess
        // is not destroyed while it is still running.
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    // exitCode means something after a normal exit only, so a crash is turned into -1.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(ViewerCommandLine, MistakesAreRefusedWithStatusTwoAndAHint) {
    // The limits 0, -4 and nan can all be read as numbers, so refusing them takes a check of the
    // value and not just of the syntax.
    const QStringList cases[] = {
        {"--bogus"},
        {"--camera"},
        {"--camera", "abc", "--snapshot", "x.png"},
        {"--snapshot", "x.png"},                                          // no camera
        {"--camera", "222", "--snapshot", "x.bmp"},                       // no such format
        {"--camera", "222", "--record", "x.avi", "--frames", "3"},        // no such container
        {"--camera", "222", "--record", "x.mkv"},                         // no limit
        {"--camera", "222", "--record", "x.mkv", "--frames", "0"},
        {"--camera", "222", "--record", "x.mkv", "--frames", "-4"},
        {"--camera", "222", "--record", "x.mkv", "--duration", "nan"},
        {"--camera", "222", "--frames", "3"},                              // a limit without a recording
        {"--tour", "d", "--camera", "222", "--snapshot", "x.png"},
        {"--tour", "d", "--snapshot-folder", "shots"},                     // the folder is the window's
        {"--snapshot-folder"},
    };
    // The checks are EXPECTs that print the command line, so one accepted mistake does not hide
    // the cases after it.
    for (const QStringList& args : cases) {
        const Outcome r = viewer(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_NE(r.err.indexOf("--help"), -1) << args.join(' ').toStdString();
    }
}

TEST(ViewerCommandLine, HelpAndVersionAnswerOnStandardOutput) {
    const Outcome help = viewer({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--camera SERIAL", "--snapshot FILE", "--record FILE", "--frames N", "--duration"})
        EXPECT_NE(help.out.indexOf(option), -1) << option;
    const Outcome version = viewer({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("zyncam-viewer ")) << version.out.toStdString();
}

TEST(ViewerCommandLine, JobsThatCannotBeDoneFailWithStatusOne) {
    const QString dir = viewertest::scratch("cli-fail");
    // The command line itself is correct here, so the status is 1 and not the 2 of a mistyped one.
    const Outcome absent = viewer({"--camera", "999", "--snapshot", dir + "/x.png"});
    EXPECT_EQ(absent.status, 1);
    // A serial number the bus lacks is said as such, as zyncam says it.
    EXPECT_NE(absent.err.indexOf("no camera with serial number 999 is on the bus ('zyncam list' shows them)"), -1)
        << absent.err.toStdString();
    // Camera 222 is on the bus, so the missing folder is what makes this job fail, and the
    // recording below as well.
    const Outcome folder = viewer({"--camera", "222", "--snapshot", dir + "/missing/x.png"});
    EXPECT_EQ(folder.status, 1);
    const Outcome record = viewer({"--camera", "222", "--record", dir + "/missing/x.mkv", "--frames", "2"});
    EXPECT_EQ(record.status, 1);
    EXPECT_NE(record.err.indexOf("cannot be written"), -1) << record.err.toStdString();
}

TEST(ViewerCommandLine, RecordsAndSnapsWithoutAWindow) {
    const QString dir = viewertest::scratch("cli-record");
    const Outcome take = viewer({"--camera", "222", "--record", dir + "/take.mp4", "--frames", "15"});
    ASSERT_EQ(take.status, 0) << take.err.toStdString();
    EXPECT_NE(take.out.indexOf("15 frames"), -1) << take.out.toStdString();
    const viewertest::Decoded d = viewertest::decode(dir + "/take.mp4");
    EXPECT_EQ(d.codec, "h264");
    // The exact count: neither a frame dropped at the start nor one lost when the file is closed
    // would pass.
    EXPECT_EQ(d.pts.size(), 15u);
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    EXPECT_TRUE(std::is_sorted(d.pts.begin(), d.pts.end()));

    const Outcome snap = viewer({"--camera", "111", "--snapshot", dir + "/shot.png"});
    ASSERT_EQ(snap.status, 0) << snap.err.toStdString();
    // QImage is null when the file is missing or cannot be decoded, so this covers both.
    EXPECT_FALSE(QImage(dir + "/shot.png").isNull());
}

// A real full disk: a tmpfs of a few hundred kilobytes. Mounting needs root; elsewhere the fault
// hook of the recorder's tests covers the same path.
TEST(ViewerCommandLine, RecordingOntoAFullDiskEndsWithStatusOneAndAPlayableFile) {
    const QString dir = viewertest::scratch("cli-full");
    const QByteArray mountPoint = QFile::encodeName(dir);
    // Without the right to mount, the test is skipped and not failed.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=600k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const Outcome r = viewer({"--camera", "222", "--record", dir + "/full.mkv", "--frames", "400"});
    // Decoded before the unmount, because the file lives in the tmpfs and goes with it. The checks
    // follow the unmount, so their outcome cannot leave the mount behind.
    const viewertest::Decoded d = viewertest::decode(dir + "/full.mkv");
    ::umount2(mountPoint.constData(), MNT_DETACH);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.indexOf("No space left on device"), -1) << r.err.toStdString();
    EXPECT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    EXPECT_GT(d.pts.size(), 0u);
    // Fewer than the 400 frames asked for shows that the disk, not the frame count, ended the
    // recording.
    EXPECT_LT(d.pts.size(), 400u);
}

// Snapshots onto a full disk: every format says why and leaves no empty or cut-off file behind.
TEST(ViewerCommandLine, SnapshotsOntoAFullDiskFailWithTheReasonAndLeaveNoFile) {
    const QString dir = viewertest::scratch("cli-full-snapshot");
    const QByteArray mountPoint = QFile::encodeName(dir);
    // 16k is 16384 bytes, far below the 307200 that even an 8-bit 640x480 PGM needs.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // The three formats share one small disk, so a file left by one would also take room from the
    // next. The checks inside are EXPECTs: an ASSERT would leave the test before the unmount.
    for (const char* suffix : {"png", "tif", "pgm"}) {
        SCOPED_TRACE(suffix);
        const QString file = dir + "/shot." + suffix;
        const Outcome r = viewer({"--camera", "222", "--snapshot", file});
        EXPECT_EQ(r.status, 1) << r.out.toStdString();
        EXPECT_NE(r.err.indexOf(file + " cannot be written: No space left on device"), -1) << r.err.toStdString();
        // Checked while the tmpfs is still mounted; after the unmount the file would be gone in
        // either case and this would prove nothing.
        EXPECT_FALSE(QFile::exists(file));
    }
    ::umount2(mountPoint.constData(), MNT_DETACH);
}

}  // namespace
