// Dialog units to pixels: a quarter of the font's average character width horizontally, an eighth of its
// height vertically, so a template keeps its proportions whatever font it is shown in.
#pragma once

#include "ui/toolkit/dialogtemplate.h"
#include "ui/toolkit/geometry.h"

class QFont;

namespace toolkit {

class DialogUnits {
  public:
    DialogUnits() = default;
    DialogUnits(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}

    static DialogUnits forFont(const DialogFont& font);
    static QFont qfont(const DialogFont& font);

    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }
    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    Rect toPixels(const Rect& units) const;
    Size toPixels(const Size& units) const;

  private:
    int baseX_ = 6;
    int baseY_ = 13;
};

}  // namespace toolkit
