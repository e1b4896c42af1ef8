// The camera tool's part of the tour: the window zoomed in with the pixel readout in its status bar,
// and the window while a recording runs.
#pragma once

#include <QString>
#include <functional>

class QWidget;
class ViewerWindow;

// picture(widget, caption) writes one picture; false when any of them could not be made.
bool pictureCameraTool(ViewerWindow& window, const std::function<bool(QWidget*, const QString&)>& picture);
