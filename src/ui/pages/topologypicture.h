// The Topology page's drawing of the tree: rows by depth, bands of width shared among the children,
// ports on the box edges, lines to the children, the selection ring. Laid out until the widths settle,
// then drawn into an image the size of what it holds, which the page stretches into its view.
#pragma once

#include "ui/pages/topologytree.h"
#include "ui/toolkit/drawingtools.h"
#include "ui/toolkit/image.h"

namespace toolkit {
class Painter;
}

class TopologyPicture {
  public:
    static constexpr int kMargin = 12;
    static constexpr int kBox = 56;
    static constexpr const char* kNoTopology = "no topology";

    // The view the picture is shown in (pixels); the virtual size starts there, the scale at 1.
    void reset(int viewWidth, int viewHeight);
    void setFonts(const toolkit::Font& label, const toolkit::Font& node) {
        labelFont_ = label;
        nodeFont_ = node;
    }
    void setMakerPicture(const toolkit::Image& picture) { makerPicture_ = picture; }

    // Lays the tree out (node centres in virtual pixels) and draws it; an empty tree draws "no topology".
    void draw(const TopologyTree& tree, const TopologyNode* selected);

    const toolkit::Image& image() const { return image_; }
    int virtualWidth() const { return virtualWidth_; }
    int virtualHeight() const { return virtualHeight_; }
    double scale() const { return scale_; }
    // Window point (client pixels) to a node within scale x 28 of it, breadth-first; null for none.
    TopologyNode* nodeAt(const TopologyTree& tree, int x, int y) const;

  private:
    int layoutNode(TopologyNode& node, int band, int width, int top, toolkit::Painter* painter);

    int viewWidth_ = 0, viewHeight_ = 0;
    int virtualWidth_ = 0, virtualHeight_ = 0;
    double scale_ = 1.0;
    int rowHeight_ = 0;
    toolkit::Font labelFont_{"Arial", 12};
    toolkit::Font nodeFont_{"Arial", 11};
    toolkit::Image makerPicture_;
    toolkit::Image image_;
};
