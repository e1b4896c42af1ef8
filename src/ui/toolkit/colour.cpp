/*
 * Converts packed colour values to QColor and back; fromQt drops the alpha.
 */
#include "ui/toolkit/colour.h"

#include <QColor>

namespace toolkit {

QColor Colour::toQt(ColourRef c) {
    return QColor(red(c), green(c), blue(c));
}

ColourRef Colour::fromQt(const QColor& c) {
    return rgb(c.red(), c.green(), c.blue());
}

}  // namespace toolkit
