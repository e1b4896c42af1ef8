// The live view: shows the latest frame fitted to the widget or at a zoom of its own, zooms around
// the mouse (wheel, + and -), pans by dragging, draws nearest neighbour at 1:1 and above and smooth
// below, and reports the pixel under the cursor.
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>

#include "frame.h"

class ImageView : public QWidget {
  public:
    explicit ImageView(QWidget* parent = nullptr);

    void setFrame(FramePtr frame);
    const FramePtr& frame() const { return frame_; }

    // Fit to the widget (follows its size) or 1:1.
    void fitToWindow();
    void actualSize();
    // Multiplies the zoom by factor, keeping the image point under at where it is.
    void zoomAt(QPointF at, double factor);
    bool fitted() const { return fit_; }
    double zoom() const;
    // The image coordinates shown at a widget position.
    QPointF imagePoint(QPointF widgetPos) const;
    // The readout of the pixel under the cursor, as last reported.
    const QString& readout() const { return readout_; }
    // Called with the new readout whenever it changes (empty when the cursor is off the image).
    void onReadout(std::function<void(const QString&)> callback) { readoutChanged_ = std::move(callback); }

    static constexpr double kMinZoom = 1.0 / 32;
    static constexpr double kMaxZoom = 64;
    static constexpr double kStep = 1.25;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The fitted zoom and origin for the current size; origin is the image point at the widget's
    // top-left corner.
    void fitGeometry(double& zoom, QPointF& origin) const;
    void updateReadout(QPointF widgetPos);

    FramePtr frame_;
    bool fit_ = true;
    double zoom_ = 1;
    QPointF origin_;
    bool dragging_ = false;
    QPointF dragFrom_;
    QPointF cursor_{-1, -1};
    QString readout_;
    std::function<void(const QString&)> readoutChanged_;
};
