/*
 * Draws the latest frame through one mapping, an origin in image coordinates and a zoom, which
 * painting, panning and the pixel readout share. While fitted, that mapping is computed afresh
 * from the widget's size and the stored zoom and origin are ignored; the first zoom or drag stores
 * real values and leaves the fitted mode. New frames, zooming and mouse moves refresh the readout,
 * and its callback runs only when the text changes.
 */
#include "imageview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves arrive only while a button is held, and the readout would not follow
    // the cursor.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 240);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(40, 40, 40));
    setPalette(p);
}

void ImageView::setFrame(FramePtr frame) {
    const bool sizeChanged =
        !frame_ || !frame || frame_->width != frame->width || frame_->height != frame->height;
    frame_ = std::move(frame);
    if (sizeChanged && !fit_) {
        // A new image size keeps the zoom but starts at the top-left corner.
        origin_ = QPointF(0, 0);
    }
    // A negative x means the cursor is outside. Under a resting cursor the value can change with
    // each frame.
    if (cursor_.x() >= 0) updateReadout(cursor_);
    update();
}

void ImageView::fitGeometry(double& zoom, QPointF& origin) const {
    zoom = 1;
    origin = QPointF(0, 0);
    if (!frame_ || frame_->width <= 0 || frame_->height <= 0) return;
    // The tighter side decides: 1280 x 960 in a 640 x 600 widget gives min(0.5, 0.625) = 0.5. The
    // origin is then (0, -120), a margin of 60 widget pixels above the image.
    zoom = std::min(width() / static_cast<double>(frame_->width), height() / static_cast<double>(frame_->height));
    // A widget without width or height would give 0, and the next line divides by it.
    if (zoom <= 0) zoom = 1;
    origin = QPointF((frame_->width - width() / zoom) / 2, (frame_->height - height() / zoom) / 2);
}

double ImageView::zoom() const {
    if (!fit_) return zoom_;
    double z;
    QPointF o;
    fitGeometry(z, o);
    return z;
}

QPointF ImageView::imagePoint(QPointF widgetPos) const {
    double z = zoom_;
    QPointF o = origin_;
    if (fit_) fitGeometry(z, o);
    return o + widgetPos / z;
}

void ImageView::fitToWindow() {
    fit_ = true;
    update();
}

void ImageView::actualSize() {
    // 1:1 around the widget's centre.
    zoomAt(QPointF(width() / 2.0, height() / 2.0), 1.0 / zoom());
}

void ImageView::zoomAt(QPointF at, double factor) {
    // Taken before fit_ and zoom_ change, as it needs the old mapping.
    const QPointF fixed = imagePoint(at);
    const double z = std::clamp(zoom() * factor, kMinZoom, kMaxZoom);
    fit_ = false;
    zoom_ = z;
    // Solves imagePoint() for the origin. From origin 0 and zoom 1, a step to 1.25 at x = 100
    // gives 100 - 80 = 20, and 20 + 100 / 1.25 is 100 again. Using the clamped z keeps the image
    // still at the zoom limits.
    origin_ = fixed - at / z;
    if (cursor_.x() >= 0) updateReadout(cursor_);
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!frame_ || frame_->picture.isNull()) {
        painter.setPen(Qt::lightGray);
        painter.drawText(rect(), Qt::AlignCenter, frame_ ? "No picture for this frame" : "Waiting for the first frame");
        return;
    }
    double z = zoom_;
    QPointF o = origin_;
    if (fit_) fitGeometry(z, o);
    // Nearest neighbour shows the pixels themselves at 1:1 and above; below, smooth scaling keeps
    // fine detail from aliasing into patterns.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, z < 1.0);
    // Puts image point p at (p - o) * z, the inverse of imagePoint(); the two must change
    // together.
    painter.translate(-o.x() * z, -o.y() * z);
    painter.scale(z, z);
    painter.drawImage(QPointF(0, 0), frame_->picture);
}

void ImageView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one wheel notch: 240 zooms by 1.25 squared, -120 by 1 / 1.25.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) return;
    zoomAt(event->position(), std::pow(kStep, steps));
    event->accept();
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const QPointF delta = event->position() - dragFrom_;
        dragFrom_ = event->position();
        // Takes over the fitted mapping as it stands, so the image does not jump when the drag
        // starts. A click without movement leaves the view fitted.
        if (fit_) {
            double z;
            fitGeometry(z, origin_);
            zoom_ = z;
            fit_ = false;
        }
        // Widget pixels become image pixels: at zoom 2, a drag of 10 to the right moves the origin
        // 5 to the left.
        origin_ -= delta / zoom_;
        update();
    }
    cursor_ = event->position();
    updateReadout(cursor_);
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = false;
    unsetCursor();
}

void ImageView::leaveEvent(QEvent*) {
    cursor_ = QPointF(-1, -1);
    if (!readout_.isEmpty()) {
        readout_.clear();
        if (readoutChanged_) readoutChanged_(readout_);
    }
}

void ImageView::keyPressEvent(QKeyEvent* event) {
    const QPointF at = cursor_.x() >= 0 ? cursor_ : QPointF(width() / 2.0, height() / 2.0);
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomAt(at, kStep);
            break;
        case Qt::Key_Minus:
            zoomAt(at, 1 / kStep);
            break;
        default:
            QWidget::keyPressEvent(event);
            // Returns before accept(), leaving other keys to the base class.
            return;
    }
    event->accept();
}

void ImageView::updateReadout(QPointF widgetPos) {
    QString text;
    if (frame_) {
        const QPointF p = imagePoint(widgetPos);
        // floor, because a plain cast turns -0.5 into 0 and would show pixel 0 for a point just
        // outside the image; -1 gives an empty readout.
        text = pixelReadout(*frame_, static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
    }
    if (text == readout_) return;
    readout_ = text;
    if (readoutChanged_) readoutChanged_(readout_);
}
