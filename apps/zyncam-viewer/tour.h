// The headless tour: walks every window and page of the viewer with scripted input, writes one PNG
// of each into a folder and an index.html that shows them. Modal dialogs are answered by a timer
// that pictures the active modal widget first: the camera selection dialog by choosing its first
// camera, every other dialog by dismissing it.
#pragma once

#include <QString>
#include <QTimer>
#include <QVector>

class QWidget;
class ViewerWindow;

class Tour {
  public:
    explicit Tour(const QString& dir);

    // Makes the folder and starts answering modal dialogs; false when the folder cannot be made.
    bool begin();
    // Pictures the main window, every settings page, the graph pages and the version dialog.
    bool walk(ViewerWindow& window);
    // Writes index.html; true when it was written.
    bool finish();

    int pictures() const { return static_cast<int>(entries_.size()); }

  private:
    struct Entry {
        QString file;
        QString caption;
        int width;
        int height;
    };

    bool picture(QWidget* widget, const QString& caption);
    void answerModal();
    bool walkSettings(ViewerWindow& window);
    bool walkGraphs(ViewerWindow& window);
    static void scriptHistogram(QWidget* sheet);
    // Lets the window thread run for ms, or until frames() has grown by minFrames.
    static void settle(ViewerWindow& window, int ms, int minFrames);

    QString dir_;
    QVector<Entry> entries_;
    QTimer answerer_;
    QWidget* modalSeen_ = nullptr;
    int modalTicks_ = 0;
    bool failed_ = false;
};
