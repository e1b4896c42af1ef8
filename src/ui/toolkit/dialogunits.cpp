// Base units measured the classic way: the width of the 52 Latin letters, averaged and rounded.
#include "ui/toolkit/dialogunits.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace toolkit {

namespace {
int mulDiv(int value, int num, int den) {
    // Rounded half away from zero, so that negative offsets mirror positive ones.
    long long p = static_cast<long long>(value) * num;
    return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}
}  // namespace

QFont DialogUnits::qfont(const DialogFont& font) {
    QFont f(QString::fromStdString(font.family));
    f.setPointSize(font.pointSize);
    return f;
}

DialogUnits DialogUnits::forFont(const DialogFont& font) {
    QFontMetrics metrics(qfont(font));
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int baseX = (letters / 26 + 1) / 2;
    return DialogUnits(baseX > 0 ? baseX : 1, metrics.height() > 0 ? metrics.height() : 1);
}

int DialogUnits::toPixelsX(int units) const {
    return mulDiv(units, baseX_, 4);
}
int DialogUnits::toPixelsY(int units) const {
    return mulDiv(units, baseY_, 8);
}

Rect DialogUnits::toPixels(const Rect& u) const {
    return {toPixelsX(u.left), toPixelsY(u.top), toPixelsX(u.right), toPixelsY(u.bottom)};
}

Size DialogUnits::toPixels(const Size& u) const {
    return {toPixelsX(u.width), toPixelsY(u.height)};
}

}  // namespace toolkit
