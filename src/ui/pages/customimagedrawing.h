// The Custom Image page's drawing of the sensor and the region of interest, to scale in a 300 x 210
// pixel area, and the conversions between drawing pixels and camera pixels with the mode's snapping
// steps. Plain data: the page fills it from its members and the camera's mode, and paints what
// render() makes; tests render it into an image and drive the conversions directly.
#pragma once

#include <cstdint>

#include "ui/toolkit/geometry.h"
#include "ui/toolkit/image.h"

class CustomImageDrawing {
  public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 210;
    static constexpr const char* kNotSupported = "Format 7 is not supported by this camera.";

    // What the drawing shows, in camera pixels, and the mode's steps.
    bool supported = false;  // the mode list is usable: false draws the "not supported" text
    std::uint32_t maxWidth = 0, maxHeight = 0;
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
    std::uint32_t positionStepWidth = 0, positionStepHeight = 0, sizeStepWidth = 0, sizeStepHeight = 0;

    // Derived by geometry(): camera pixels per drawing pixel, the sensor and the region in drawing pixels.
    double scale = 0.0;
    toolkit::Rect sensorRect;
    toolkit::Rect roiRect;

    // Scale and both rectangles from the values; a sensor of no size gives scale 0 and empty rectangles.
    void geometry();
    // The region from the values at the present scale (the edits changed).
    void regionFromValues();
    // True when the mouse may draw or move the region: a sensor, a scale and no step of 0.
    bool usable() const;

    // The off-screen picture: kWidth x kHeight, the sensor at its top-left corner.
    toolkit::Image render() const;
    // The part of the picture that goes to the page and where, relative to the area's origin.
    toolkit::Rect sourceRect() const;
    toolkit::Point sensorOffset() const;

    // A point of the page, relative to the area's origin, in drawing pixels of the sensor.
    toolkit::Point toDrawing(toolkit::Point relative) const;
    // p limited to the sensor (its right and bottom edges included).
    toolkit::Point clampToSensor(toolkit::Point p) const;
    bool insideSensor(toolkit::Point p) const;

    // Camera pixels of the region, snapped down to the steps: its left and top, its width and height.
    void snapPosition();
    void snapSize();

    // Moves the region, keeping its size, so its top-left corner is at p, within the sensor.
    void moveRegionTo(toolkit::Point p);

    // Whether the region's outline is drawn: it may lie up to 4 pixels outside the sensor.
    bool regionShown() const;

  private:
    std::uint32_t toCamera(int drawing, std::uint32_t step) const;
};
