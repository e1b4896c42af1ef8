/*
 * Walks the viewer through its windows without a user, saves a picture of each and lists them in
 * an HTML index. begin() readies the folder and starts a timer; from then on answerModal()
 * pictures and answers modal dialogs whenever events are processed, while walk() opens the other
 * windows one after another. Both go through picture(), which files each entry under the camera
 * chosen last. finish() stops the timer, writes the index and reports failure if a picture could
 * not be saved or a layout fault was counted.
 */
#include "tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QWidget>
#include <cstdio>

#include "tourpictures.h"
#include "ui/toolkit/layoutcheck.h"
#include "viewerwindow.h"

namespace {

// Compared exactly with the window's title to find it, so the two must stay the same.
constexpr const char* kGraphWindowTitle = "ZYN Image Utility";
constexpr int kAnswerPeriodMs = 20;
// A dialog fills itself as it opens; it is pictured after it has been up for a few ticks.
constexpr int kTicksBeforeAnswer = 3;

QWidget* topLevelTitled(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == title) return w;
    }
    return nullptr;
}

// Runs of other characters become one hyphen, and hyphens at the end are dropped: "ZYN Image
// Utility: Topology" gives "zyn-image-utility-topology". Text with no letter or digit gives
// "window", so the name is never empty.
QString slug(const QString& caption) {
    QString name;
    for (QChar c : caption.toLower()) {
        if (c.isLetterOrNumber()) {
            name += c;
        } else if (!name.endsWith('-')) {
            name += '-';
        }
    }
    while (name.endsWith('-')) name.chop(1);
    return name.isEmpty() ? QString("window") : name;
}

// The & that marks a shortcut key is ignored, as is case, so "&OK" is found as "ok". A disabled
// button counts as absent, since clicking it would do nothing.
QPushButton* buttonLabelled(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        QString label = b->text();
        label.remove('&');
        if (label.compare(text, Qt::CaseInsensitive) == 0 && b->isEnabled()) return b;
    }
    return nullptr;
}

QAbstractButton* enabledCheckBox(QWidget* window, const QString& text) {
    for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
        if (box->isVisible() && box->isEnabled() && box->text().remove('&') == text) return box;
    }
    return nullptr;
}

// A box without a title is named after what it says.
QString captionOf(QWidget* modal) {
    if (!modal->windowTitle().isEmpty()) return modal->windowTitle();
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) text = box->text();
    for (QLabel* label : modal->findChildren<QLabel*>()) {
        if (!text.isEmpty()) break;
        text = label->text();
    }
    // Line breaks and repeated spaces in a message shrink to single spaces, which keeps the
    // caption on one line.
    text = text.simplified();
    return text.isEmpty() ? QString("Message") : QString("Message: %1").arg(text);
}

}  // namespace

Tour::Tour(const QString& dir) : dir_(dir) {
    answerer_.setInterval(kAnswerPeriodMs);
    QObject::connect(&answerer_, &QTimer::timeout, [this] { answerModal(); });
}

bool Tour::begin() {
    if (!QDir().mkpath(dir_)) {
        std::fprintf(stderr, "zyncam-viewer: cannot make %s\n", qPrintable(dir_));
        return false;
    }
    // Pictures of an earlier tour would be listed by nobody.
    QDir dir(dir_);
    for (const QString& old : dir.entryList({"*.png"}, QDir::Files)) dir.remove(old);
    // Started only once the folder exists and is cleared, because a tick may save a picture.
    answerer_.start();
    return true;
}

bool Tour::picture(QWidget* widget, const QString& name, const QString& caption) {
    // The number keeps file names apart when captions repeat, and sorts them in tour order: the
    // seventh picture, named "Select Camera", becomes 007-select-camera.png. A picture that fails
    // to save adds no entry, so the next one takes its number.
    const QString file = QString("%1-%2.png").arg(entries_.size() + 1, 3, 10, QChar('0')).arg(slug(name));
    const QString path = QDir(dir_).filePath(file);
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "zyncam-viewer: cannot write %s\n", qPrintable(path));
        failed_ = true;
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    // Standard output is buffered in blocks when it goes to a pipe; flushing lets a reader follow
    // the tour as it runs.
    std::fflush(stdout);
    // The viewer's own main window is laid out by Qt; the library's windows are placed from templates.
    if (!dynamic_cast<ViewerWindow*>(widget)) {
        for (const std::string& fault : toolkit::layoutFaults(widget)) {
            std::fprintf(stderr, "zyncam-viewer: layout of %s: %s\n", qPrintable(file), fault.c_str());
            ++layoutFaults_;
        }
    }
    // The camera index is -1 while no camera has been chosen, as for a message box shown before
    // the selection dialog.
    entries_.push_back({file, caption, static_cast<int>(cameras_.size()) - 1, widget->width(), widget->height()});
    return true;
}

// Called on each tick of the timer. A dialog must be seen as the active one on three ticks
// running, so it is answered some 40 ms after it is first noticed; a different dialog starts the
// count again.
void Tour::answerModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != modalSeen_) {
        modalSeen_ = modal;
        modalTicks_ = 0;
    }
    if (!modal || ++modalTicks_ < kTicksBeforeAnswer) return;
    // Forgotten before events are processed below: a tick arriving in there then counts from one
    // again instead of answering the same dialog a second time.
    modalSeen_ = nullptr;
    // The camera selection dialog: the next camera of its list not yet walked, then OK.
    auto* list = modal->findChild<QTreeWidget*>();
    QPushButton* ok = buttonLabelled(modal, "OK");
    if (list && ok && !qobject_cast<QMessageBox*>(modal) && list->topLevelItemCount() > 0) {
        listed_ = list->topLevelItemCount();
        // With three cameras, the first three selection dialogs take rows 0, 1 and 2; a further
        // one falls back to row 0.
        const int next = chosen_ < listed_ ? chosen_ : 0;
        list->setCurrentItem(list->topLevelItem(next));
        QApplication::processEvents();
        QTreeWidgetItem* item = list->topLevelItem(next);
        // Added before the picture is taken, so that the selection dialog is filed under the
        // camera being picked, not the one before.
        cameras_ << QString("%1 (%2)").arg(item->text(0), item->columnCount() > 1 ? item->text(1) : QString());
        ++chosen_;
        picture(modal, captionOf(modal));
        ok->click();
        return;
    }
    picture(modal, captionOf(modal));
    // Anything else is read and dismissed, as a user with nothing to change would.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else {
        modal->close();
    }
}

// Processes events for at least ms, then up to 5 s longer until minFrames new frames have come.
// For 400 and 3 that means between 400 and about 5400 ms; with 0 frames only the time counts.
// Running out of time is not reported, so a caller that needs frames must check for them.
void Tour::settle(ViewerWindow& window, int ms, int minFrames) {
    const std::uint64_t start = window.frames();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms ||
           (window.frames() < start + static_cast<std::uint64_t>(minFrames) && timer.elapsed() < ms + 5000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

bool Tour::walk(ViewerWindow& window) {
    // The live view with a frame or two in it.
    settle(window, 300, 2);
    if (window.framesShown() == 0) {
        std::fprintf(stderr, "zyncam-viewer: no frame reached the live view\n");
        failed_ = true;
    }
    picture(&window, window.windowTitle());
    if (!pictureCameraTool(window, [this](QWidget* w, const QString& caption) { return picture(w, caption); })) failed_ = true;
    // These return false without setting failed_, so finish() alone would not show it: the caller
    // has to heed the result of walk().
    if (!walkSettings(window) || !walkGraphs(window)) return false;
    if (window.showVersion() != GuiOk) {
        std::fprintf(stderr, "zyncam-viewer: the version dialog did not open\n");
        return false;
    }
    return !failed_;
}

// Expects the settings window to be closed, since the same toggle opens and closes it. Only the
// children of the tree's top-level items are pages; a tree without any counts as failure.
bool Tour::walkSettings(ViewerWindow& window) {
    const GuiResult opened = window.toggleSettings();
    QApplication::processEvents();
    QWidget* sheet = topLevelTitled(window.settingsTitle());
    if (opened != GuiOk || !sheet) {
        std::fprintf(stderr, "zyncam-viewer: the settings window did not open (%u)\n", opened);
        return false;
    }
    auto* tree = sheet->findChild<QTreeWidget*>();
    if (!tree) {
        std::fprintf(stderr, "zyncam-viewer: the settings window has no page tree\n");
        return false;
    }
    int pages = 0;
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = tree->topLevelItem(c);
        for (int i = 0; i < category->childCount(); ++i) {
            QTreeWidgetItem* item = category->child(i);
            tree->setCurrentItem(item);
            settle(window, 60, 0);
            // A page's message box may have closed the window with it; the tour goes on without.
            sheet = topLevelTitled(window.settingsTitle());
            if (!sheet) return false;
            picture(sheet, QString("%1: %2").arg(sheet->windowTitle(), item->text(0)));
            ++pages;
            // A table that is off draws nothing: the page is shown once more with it on, and left as found.
            if (QAbstractButton* lut = enabledCheckBox(sheet, "LUT On/Off"); lut && !lut->isChecked()) {
                lut->click();
                settle(window, 60, 0);
                picture(sheet, QString("%1: %2 (on)").arg(sheet->windowTitle(), item->text(0)));
                lut->click();
            }
        }
    }
    window.toggleSettings();
    QApplication::processEvents();
    return pages > 0;
}

// Expects the graph window to be closed on entry, as it is opened by a toggle. Without a tab bar
// the window is pictured once, as a single page named "Graphs".
bool Tour::walkGraphs(ViewerWindow& window) {
    const GuiResult opened = window.toggleGraphs();
    QApplication::processEvents();
    QWidget* sheet = topLevelTitled(kGraphWindowTitle);
    if (opened != GuiOk || !sheet) {
        std::fprintf(stderr, "zyncam-viewer: the graph window did not open (%u)\n", opened);
        return false;
    }
    auto* tabs = sheet->findChild<QTabBar*>();
    const int count = tabs ? tabs->count() : 1;
    for (int i = 0; i < count; ++i) {
        if (tabs) tabs->setCurrentIndex(i);
        QApplication::processEvents();
        // Done before settling, so that the frames awaited next are analysed with the new
        // settings.
        if (i == 0) scriptHistogram(sheet);
        // The page analyses the frames that come in while it is active.
        settle(window, 400, 3);
        const QString page = tabs ? tabs->tabText(i).remove('&') : QString("Graphs");
        picture(sheet, QString("%1: %2").arg(kGraphWindowTitle, page));
    }
    window.toggleGraphs();
    QApplication::processEvents();
    return true;
}

// A flat image spreads its pixels thinly over the bins: the histogram is scaled to 1 % and its
// statistics asked for the grey channel, so that the picture shows the counts.
void Tour::scriptHistogram(QWidget* sheet) {
    for (QLineEdit* edit : sheet->findChildren<QLineEdit*>()) {
        if (edit->isVisible() && edit->isEnabled() && !edit->isReadOnly()) {
            edit->setText("1");
            break;
        }
    }
    for (QRadioButton* radio : sheet->findChildren<QRadioButton*>()) {
        if (radio->isVisible() && radio->isEnabled() && radio->text().remove('&') == "Grey") {
            // A click, unlike setChecked(), also emits clicked(), as a user's choice would.
            radio->click();
            break;
        }
    }
}

bool Tour::finish() {
    // No tick may add an entry while the list is being written out.
    answerer_.stop();
    QFile index(QDir(dir_).filePath("index.html"));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "zyncam-viewer: cannot write %s\n", qPrintable(index.fileName()));
        return false;
    }
    QString html;
    html +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>zyncam-viewer tour</title>\n"
        "<style>body{font-family:sans-serif;margin:2em}figure{display:inline-block;margin:1em;"
        "vertical-align:top}figcaption{text-align:center;margin-top:.4em}img{border:1px solid #888}</style>\n"
        "</head>\n<body>\n<h1>zyncam-viewer tour</h1>\n";
    html += QString("<p>%1 pictures of %2 cameras, in the order the tour took them.</p>\n")
                .arg(entries_.size())
                .arg(cameras_.size());
    // The contents: each camera with the windows and pages pictured for it.
    html += "<ul class=\"cameras\">\n";
    for (int c = 0; c < cameras_.size(); ++c) {
        html += QString("<li><a href=\"#camera-%1\">%2</a><ul>").arg(c + 1).arg(cameras_[c].toHtmlEscaped());
        // Entries with camera -1 match no camera and so are left out of the contents; their
        // figures still appear below.
        for (const Entry& e : entries_) {
            if (e.camera == c) {
                html += QString("<li class=\"page\"><a href=\"%1\">%2</a></li>")
                            .arg(e.file.toHtmlEscaped(), e.caption.toHtmlEscaped());
            }
        }
        html += "</ul></li>\n";
    }
    html += "</ul>\n";
    // No entry has -2, so the first one always opens a section, even at -1, which gets no heading.
    // Ids count from one as in the contents: camera 0 is camera-1 in both.
    int section = -2;
    for (const Entry& e : entries_) {
        if (e.camera != section) {
            section = e.camera;
            if (section >= 0) {
                html += QString("<h2 id=\"camera-%1\">%2</h2>\n").arg(section + 1).arg(cameras_[section].toHtmlEscaped());
            }
        }
        const QString file = e.file.toHtmlEscaped();
        // The caption goes in last because chained arg() calls also replace markers in text
        // already inserted: a caption holding "%2" would otherwise be filled with the width. The
        // file name, made of a number and a slug, holds no percent sign.
        html += QString(
                    "<figure><a href=\"%1\"><img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"%4\"></a>"
                    "<figcaption>%4</figcaption></figure>\n")
                    .arg(file)
                    .arg(e.width)
                    .arg(e.height)
                    .arg(e.caption.toHtmlEscaped());
    }
    html += "</body>\n</html>\n";
    const QByteArray bytes = html.toUtf8();
    const bool ok = index.write(bytes) == bytes.size();
    index.close();
    if (ok) std::printf("%s\n", qPrintable(index.fileName()));
    if (layoutFaults_ > 0) std::fprintf(stderr, "zyncam-viewer: %d layout faults\n", layoutFaults_);
    return ok && !failed_ && layoutFaults_ == 0;
}
