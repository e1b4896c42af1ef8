// The headless tour: walks every window and page of the viewer for every camera of the bus with
// scripted input, writes one PNG of each into a folder and an index.html that lists the cameras and
// their pages and shows the pictures. Every picture's window is put through the layout check; a fault
// is reported and fails the tour. Modal dialogs are answered by a timer that pictures the active modal
// widget first: the camera selection dialog by choosing the next camera not yet visited, every other
// dialog by dismissing it.
#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

class QWidget;
class ViewerWindow;

class Tour {
  public:
    explicit Tour(const QString& dir);

    // Makes the folder and starts answering modal dialogs; false when the folder cannot be made.
    bool begin();
    // Pictures the main window, every settings page, the graph pages and the version dialog of the
    // camera the last selection dialog chose.
    bool walk(ViewerWindow& window);
    // True while the selection dialog listed cameras the tour has not walked yet.
    bool moreCameras() const { return chosen_ < listed_; }
    // Writes index.html; true when it was written and nothing failed on the way.
    bool finish();

    // Takes one picture: the widget as the user sees it, written as NNN-<name>.png and listed under the
    // current camera with its caption; its layout is checked. False when it could not be written.
    bool picture(QWidget* widget, const QString& name, const QString& caption);
    bool picture(QWidget* widget, const QString& caption) { return picture(widget, caption, caption); }

    int pictures() const { return static_cast<int>(entries_.size()); }

  private:
    struct Entry {
        QString file;
        QString caption;
        int camera;  // index into cameras_; -1 before a camera was chosen
        int width;
        int height;
    };

    void answerModal();
    bool walkSettings(ViewerWindow& window);
    bool walkGraphs(ViewerWindow& window);
    static void scriptHistogram(QWidget* sheet);
    // Lets the window thread run for ms, or until frames() has grown by minFrames.
    static void settle(ViewerWindow& window, int ms, int minFrames);

    QString dir_;
    QVector<Entry> entries_;
    QStringList cameras_;  // as the selection dialog lists them, in the order walked
    int chosen_ = 0;       // cameras chosen so far
    int listed_ = 0;       // cameras the selection dialog listed
    int layoutFaults_ = 0;
    QTimer answerer_;
    QWidget* modalSeen_ = nullptr;
    int modalTicks_ = 0;
    bool failed_ = false;
};
