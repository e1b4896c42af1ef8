// Drawing for pages and plots: the device-context operations they were designed with, over QPainter.
// Shapes follow the classic rules: a rectangle's right and bottom are exclusive, its outline is drawn
// with the pen inside the rectangle and its interior filled with the brush; text uses the text colour
// and, unless the background is transparent, fills its cell with the background colour.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/drawingtools.h"
#include "ui/toolkit/geometry.h"
#include "ui/toolkit/image.h"

class QPainter;
class QPaintDevice;

namespace toolkit {

class Painter {
  public:
    explicit Painter(Image& target);
    explicit Painter(QPaintDevice* device);  // the toolkit paints windows through this
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void setPen(const Pen& pen);
    void setBrush(const Brush& brush);
    void setFont(const Font& font);
    void setTextColour(ColourRef colour);
    void setBackgroundColour(ColourRef colour);
    void setTransparentBackground(bool transparent);
    const Pen& pen() const { return pen_; }
    const Brush& brush() const { return brush_; }
    const Font& font() const { return font_; }

    void line(int x1, int y1, int x2, int y2);  // both end points drawn
    void polyline(const std::vector<Point>& points);
    void rectangle(const Rect& r);
    void roundRect(const Rect& r, int cornerWidth, int cornerHeight);
    void ellipse(const Rect& r);
    void fillRect(const Rect& r, ColourRef colour);
    void frameRect(const Rect& r, ColourRef colour);

    // Point form: (x, y) is the reference point chosen by the alignment (top-left by default);
    // rotated fonts turn around it.
    void text(int x, int y, const std::string& text, unsigned alignment = align::Left | align::Top);
    // Box form: the text placed in r by the alignment, on one line.
    void text(const Rect& r, const std::string& text, unsigned alignment);
    Size textExtent(const std::string& text) const;

    void drawImage(int x, int y, const Image& image);
    void stretchBlit(const Rect& target, const Image& source, const Rect& sourceRect);
    void setClip(const Rect& r);
    void clearClip();

    QPainter& qpainter() { return *painter_; }

  private:
    void applyPen();
    void applyBrush();

    std::unique_ptr<QPainter> painter_;
    Pen pen_;
    Brush brush_;
    Font font_;
    ColourRef textColour_ = 0;
    ColourRef background_ = Colour::rgb(255, 255, 255);
    bool transparent_ = false;
};

}  // namespace toolkit
