/*
 * Turns the toolkit's drawing calls into QPainter calls. The members hold the toolkit's view of
 * pen, brush, font and colours; each setter stores its value and, save for the text colour, passes
 * it on to the QPainter at once. Drawing methods that need another pen or brush set it between
 * save() and restore(), so both views stay in step. Outlines are drawn on a box one pixel smaller,
 * because QPainter would otherwise reach the exclusive right and bottom edges.
 */
#include "ui/toolkit/painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QString>

namespace toolkit {

namespace {
QFont toQFont(const Font& f) {
    QFont q(QString::fromStdString(f.family));
    // The sign of the height is dropped, so 13 and -13 both give 13 pixels; 0 gives 12, since
    // setPixelSize needs a positive size.
    q.setPixelSize(f.height > 0 ? f.height : (f.height < 0 ? -f.height : 12));
    q.setItalic(f.italic);
    q.setBold(f.bold);
    return q;
}

Qt::BrushStyle toQt(Brush::Style s) {
    switch (s) {
        case Brush::Style::Solid:
            return Qt::SolidPattern;
        case Brush::Style::Null:
            return Qt::NoBrush;
        case Brush::Style::DiagonalCross:
            return Qt::DiagCrossPattern;
        case Brush::Style::Cross:
            return Qt::CrossPattern;
        case Brush::Style::Horizontal:
            return Qt::HorPattern;
        case Brush::Style::Vertical:
            return Qt::VerPattern;
    }
    return Qt::SolidPattern;
}

QRect toQRect(const Rect& r) {
    // Takes a size, not corners, so the right edge stays exclusive: left 10 and right 20 cover
    // pixels 10 to 19.
    return QRect(r.left, r.top, r.width(), r.height());
}
}  // namespace

Painter::Painter(Image& target) : Painter(static_cast<QPaintDevice*>(&target.qimage())) {}

// The QPainter starts with its own defaults, so the members' initial values are pushed into it
// here; without that, text backgrounds would start transparent. The device must outlive this
// object.
Painter::Painter(QPaintDevice* device) : painter_(std::make_unique<QPainter>(device)) {
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_->setBackgroundMode(Qt::OpaqueMode);
    painter_->setBackground(Colour::toQt(background_));
    applyPen();
    applyBrush();
    painter_->setFont(toQFont(font_));
}

// Defined here because the header only declares QPainter, and unique_ptr needs the complete type
// to delete it.
Painter::~Painter() = default;

void Painter::applyPen() {
    if (pen_.style == Pen::Style::Null) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    QPen p(Colour::toQt(pen_.colour));
    p.setWidth(pen_.width > 1 ? pen_.width : 0);  // width 0: exactly one pixel, as the pages expect
    p.setStyle(pen_.style == Pen::Style::Dash  ? Qt::DashLine
               : pen_.style == Pen::Style::Dot ? Qt::DotLine
                                               : Qt::SolidLine);
    painter_->setPen(p);
}

void Painter::applyBrush() {
    painter_->setBrush(QBrush(Colour::toQt(brush_.colour), toQt(brush_.style)));
}

void Painter::setPen(const Pen& pen) {
    pen_ = pen;
    applyPen();
}

void Painter::setBrush(const Brush& brush) {
    brush_ = brush;
    applyBrush();
}

void Painter::setFont(const Font& font) {
    font_ = font;
    painter_->setFont(toQFont(font_));
}

void Painter::setTextColour(ColourRef colour) {
    // Not passed to the QPainter, where text is drawn with the pen; the text methods set it as a
    // pen for the time of their call.
    textColour_ = colour;
}

void Painter::setBackgroundColour(ColourRef colour) {
    background_ = colour;
    painter_->setBackground(Colour::toQt(colour));
}

void Painter::setTransparentBackground(bool transparent) {
    transparent_ = transparent;
    painter_->setBackgroundMode(transparent ? Qt::TransparentMode : Qt::OpaqueMode);
}

void Painter::line(int x1, int y1, int x2, int y2) {
    painter_->drawLine(x1, y1, x2, y2);
}

void Painter::polyline(const std::vector<Point>& points) {
    QPolygon poly;
    for (const Point& p : points) poly << QPoint(p.x, p.y);
    painter_->drawPolyline(poly);
}

void Painter::rectangle(const Rect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // The interior is filled first, without a pen, over the whole of r; the outline then goes on
    // top.
    if (brush_.style != Brush::Style::Null) {
        painter_->save();
        painter_->setPen(Qt::NoPen);
        painter_->drawRect(toQRect(r));
        painter_->restore();
    }
    if (pen_.style != Pen::Style::Null) {
        // Moves a wide pen inwards so that it stays in r. For r from 0 to 10 and width 3, inset is
        // 1 and the outline runs along 1 and 8, covering pixels 0 to 2 and 7 to 9.
        const int inset = pen_.width > 1 ? pen_.width / 2 : 0;
        painter_->save();
        painter_->setBrush(Qt::NoBrush);
        painter_->drawRect(
            QRect(r.left + inset, r.top + inset, r.width() - 1 - 2 * inset, r.height() - 1 - 2 * inset));
        painter_->restore();
    }
}

void Painter::roundRect(const Rect& r, int cornerWidth, int cornerHeight) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // The corner sizes are whole ellipse diameters and Qt wants radii: 8 becomes 4.
    painter_->drawRoundedRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1), cornerWidth / 2.0,
                              cornerHeight / 2.0);
}

void Painter::ellipse(const Rect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    painter_->drawEllipse(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
}

void Painter::fillRect(const Rect& r, ColourRef colour) {
    painter_->fillRect(toQRect(r), Colour::toQt(colour));
}

void Painter::frameRect(const Rect& r, ColourRef colour) {
    if (r.width() <= 0 || r.height() <= 0) return;
    painter_->save();
    // One pixel wide in the given colour, whatever the current pen.
    painter_->setPen(QPen(Colour::toQt(colour), 0));
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
    painter_->restore();
}

Size Painter::textExtent(const std::string& text) const {
    QFontMetrics m(painter_->font());
    // The height is the font's line height, whatever the text, so an empty string has width 0 but
    // a full height. Rotation is not counted.
    return {m.horizontalAdvance(QString::fromStdString(text)), m.height()};
}

void Painter::text(int x, int y, const std::string& text, unsigned alignment) {
    const QString s = QString::fromStdString(text);
    QFontMetrics m(painter_->font());
    const int w = m.horizontalAdvance(s);
    const int h = m.height();
    int dx = 0;
    int dy = 0;
    // (dx, dy) is the top-left of the text cell relative to the reference point: a right-aligned
    // text 50 wide starts at -50. When flags are combined, Right wins over HCentre, and Baseline
    // over Bottom over VCentre.
    if (alignment & align::Right)
        dx = -w;
    else if (alignment & align::HCentre)
        dx = -w / 2;
    if (alignment & align::Baseline)
        dy = -m.ascent();
    else if (alignment & align::Bottom)
        dy = -h;
    else if (alignment & align::VCentre)
        dy = -h / 2;

    painter_->save();
    // The origin moves to the reference point before the rotation, so the text turns around (x,
    // y).
    painter_->translate(x, y);
    // Escapement is in tenths of a degree, counter-clockwise, while Qt turns clockwise: 900
    // becomes -90 and the text runs upwards.
    if (font_.escapement != 0) painter_->rotate(-font_.escapement / 10.0);
    if (!transparent_) painter_->fillRect(QRect(dx, dy, w, h), Colour::toQt(background_));
    painter_->setPen(QPen(Colour::toQt(textColour_)));
    // drawText takes the baseline, so the ascent is added to the top of the cell.
    painter_->drawText(QPoint(dx, dy + m.ascent()), s);
    painter_->restore();
}

void Painter::text(const Rect& r, const std::string& text, unsigned alignment) {
    int flags = Qt::TextSingleLine;
    flags |= (alignment & align::Right)     ? Qt::AlignRight
             : (alignment & align::HCentre) ? Qt::AlignHCenter
                                            : Qt::AlignLeft;
    flags |= (alignment & align::Bottom)    ? Qt::AlignBottom
             : (alignment & align::VCentre) ? Qt::AlignVCenter
                                            : Qt::AlignTop;
    painter_->save();
    if (!transparent_) {
        // Only the area the text takes up is filled, not all of r.
        const QRect bound = painter_->boundingRect(toQRect(r), flags, QString::fromStdString(text));
        painter_->fillRect(bound, Colour::toQt(background_));
    }
    painter_->setPen(QPen(Colour::toQt(textColour_)));
    painter_->drawText(toQRect(r), flags, QString::fromStdString(text));
    painter_->restore();
}

void Painter::drawImage(int x, int y, const Image& image) {
    if (!image.isNull()) painter_->drawImage(QPoint(x, y), image.qimage());
}

void Painter::stretchBlit(const Rect& target, const Image& source, const Rect& sourceRect) {
    if (source.isNull()) return;
    // Scales the source part to the target's size, without smoothing, as the constructor turned
    // that off.
    painter_->drawImage(toQRect(target), source.qimage(), toQRect(sourceRect));
}

void Painter::setClip(const Rect& r) {
    // Replaces the earlier clip rather than intersecting with it.
    painter_->setClipRect(toQRect(r));
}
void Painter::clearClip() {
    painter_->setClipping(false);
}

}  // namespace toolkit
