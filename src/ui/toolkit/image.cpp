/*
 * Wraps a heap-held QImage so that the header needs no Qt definition. The constructors that take a
 * size or a QImage settle on Format_RGB32, which lets the row accessors treat a line as 32-bit
 * words. A default-made, failed or moved-from image counts as null, and the pixel, fill and save
 * methods then do nothing or return 0 or false.
 */
#include "ui/toolkit/image.h"

#include <QImage>
#include <QString>

namespace toolkit {

Image::Image() : image_(std::make_unique<QImage>()) {}

Image::Image(int width, int height, ColourRef fill)
    : image_(std::make_unique<QImage>(width, height, QImage::Format_RGB32)) {
    image_->fill(Colour::toQt(fill));
}

Image::Image(const QImage& image)
    : image_(std::make_unique<QImage>(image.convertToFormat(QImage::Format_RGB32))) {}

// QImage shares its pixels until one side writes, so a copy is cheap at first.
Image::Image(const Image& other) : image_(std::make_unique<QImage>(*other.image_)) {}

Image& Image::operator=(const Image& other) {
    if (this != &other) *image_ = *other.image_;
    return *this;
}

Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;
Image::~Image() = default;

Image Image::load(const std::string& path) {
    // A file that can't be read gives a null Image, not an exception.
    QImage loaded(QString::fromStdString(path));
    return loaded.isNull() ? Image() : Image(loaded);
}

bool Image::isNull() const {
    return !image_ || image_->isNull();
}
int Image::width() const {
    return image_ ? image_->width() : 0;
}
int Image::height() const {
    return image_ ? image_->height() : 0;
}

ColourRef Image::pixel(int x, int y) const {
    if (isNull() || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
    return Colour::fromQt(QColor(image_->pixel(x, y)));
}

void Image::setPixel(int x, int y, ColourRef colour) {
    if (isNull() || x < 0 || y < 0 || x >= width() || y >= height()) return;
    image_->setPixel(x, y, Colour::toQt(colour).rgb());
}

void Image::fill(ColourRef colour) {
    if (!isNull()) image_->fill(Colour::toQt(colour));
}

// Unlike pixel(), this checks nothing: the image must not be null and y must lie in 0 to height()
// - 1.
std::uint32_t* Image::scanLine(int y) {
    return reinterpret_cast<std::uint32_t*>(image_->scanLine(y));
}

const std::uint32_t* Image::scanLine(int y) const {
    // constScanLine avoids the deep copy that scanLine makes when the pixels are shared.
    return reinterpret_cast<const std::uint32_t*>(image_->constScanLine(y));
}

bool Image::savePng(const std::string& path) const {
    return !isNull() && image_->save(QString::fromStdString(path), "PNG");
}

QImage& Image::qimage() {
    return *image_;
}
const QImage& Image::qimage() const {
    return *image_;
}

}  // namespace toolkit
