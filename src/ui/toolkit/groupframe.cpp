/*
 * Works out the frame line and caption rectangle of a group box from font metrics alone.
 */
#include "ui/toolkit/groupframe.h"

#include <QFontMetrics>
#include <QRect>
#include <QString>

namespace toolkit {

int groupCaptionLine(const QFontMetrics& metrics) {
    return metrics.height() / 2;
}

QRect groupCaptionRect(const QFontMetrics& metrics, const QString& caption) {
    QString shown = caption;
    // Mnemonic marks take no width: "&File" is measured as "File".
    shown.remove(QLatin1Char('&'));
    const int pad = 2;
    return {metrics.averageCharWidth(), 0, metrics.horizontalAdvance(shown) + 2 * pad, metrics.height()};
}

}  // namespace toolkit
