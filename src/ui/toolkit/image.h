// A 32-bit picture with pixel access: the target of off-screen drawing, the source of blits, and what
// a window is rendered into for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/toolkit/colour.h"

class QImage;

namespace toolkit {

class Image {
  public:
    Image();
    Image(int width, int height, ColourRef fill = Colour::rgb(255, 255, 255));
    explicit Image(const QImage& image);
    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&&) noexcept;
    Image& operator=(Image&&) noexcept;
    ~Image();

    // Reads a PNG or another Qt-readable picture, from a file or a resource path (":/zyn/...").
    static Image load(const std::string& path);

    bool isNull() const;
    int width() const;
    int height() const;
    ColourRef pixel(int x, int y) const;  // 0 outside the picture
    void setPixel(int x, int y, ColourRef colour);
    void fill(ColourRef colour);
    // Row y as 0xAARRGGBB words (blue in the low byte), for code that walks whole rows.
    std::uint32_t* scanLine(int y);
    const std::uint32_t* scanLine(int y) const;
    bool savePng(const std::string& path) const;

    QImage& qimage();
    const QImage& qimage() const;

  private:
    std::unique_ptr<QImage> image_;
};

}  // namespace toolkit
