// The look-up table curve: control points on a W x H plot (y 0 at the top), the table text made from
// them and back, editing by the mouse, and drawing into a picture. Plain data; the page shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/image.h"

class LUTDisplay {
  public:
    static constexpr int kWidth = 250;
    static constexpr int kHeight = 325;

    struct Point {
        int x = 0;
        int y = 0;
        bool fixed = false;
    };

    LUTDisplay();
    virtual ~LUTDisplay();

    // The two fixed end points (0, H - 1) and (W, 0).
    void reset();
    // Points from table text ("input,output" lines): the end entries fixed, every 64th entry free.
    void fromText(const std::string& text, std::uint32_t entries, double levels);
    // Table text from the points, "%u,%u\r\n" per entry; nothing when the points do not span the table.
    std::optional<std::string> toText(std::uint32_t entries, double levels) const;

    // Editing, in plot pixels. beginDrag finds the point under (x, y) or inserts a free one there.
    bool beginDrag(int x, int y);
    void dragTo(int x, int y);
    void endDrag(int x, int y);
    // Deletes the free point under (x, y); fixed points stay.
    bool removeAt(int x, int y);
    bool dragging() const { return dragged_ >= 0; }

    const std::vector<Point>& points() const { return points_; }
    // The plot: white, a grid, the curve and the point markers, in a W x H picture.
    toolkit::Image render() const;

  private:
    static bool inside(int x, int y) { return x >= 0 && x <= kWidth && y >= 0 && y < kHeight; }
    int find(int x, int y) const;
    int insert(const Point& p);  // sorted by x; the new index

    std::vector<Point> points_;
    int dragged_ = -1;
};
