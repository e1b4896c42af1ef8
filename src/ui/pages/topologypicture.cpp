/*
 * Draws the bus tree into an image and maps window points back to nodes. One recursive layout pass
 * serves for measuring and painting, so draw() can repeat it until the width suffices and then
 * paint with the same arithmetic. The passes share the virtual size and row height kept in the
 * object and leave each centre in its node, where nodeAt() reads it. The virtual size carries over
 * from one draw to the next until reset() returns it to the view.
 */
#include "ui/pages/topologypicture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/toolkit/colour.h"
#include "ui/toolkit/painter.h"

using toolkit::Brush;
using toolkit::Pen;

namespace {
constexpr int kHalf = TopologyPicture::kBox / 2;
constexpr int kRowSpare = 20;
// Pens and brushes as 0x00BBGGRR values.
const Pen kP1(Pen::Style::Solid, 1, 0x058CFF);
const Brush kB1(Brush::Style::Solid, 0xFFB651);
const Pen kP2(Pen::Style::Solid, 2, 0x000000);
const Brush kB2(Brush::Style::Solid, 0xFFFFFF);
const Pen kP3(Pen::Style::Solid, 3, 0x0000FF);
const Brush kB3(Brush::Style::Solid, 0x3232AF);
const Pen kP4(Pen::Style::Solid, 1, 0x0000FF);
// The picture is never made larger than this in either direction, whatever the map claims.
constexpr int kMaxSide = 16384;
}  // namespace

// Both sides are kept at 1 or more because draw() divides by them to get the scale, so this has to
// run before a tree is drawn.
void TopologyPicture::reset(int viewWidth, int viewHeight) {
    viewWidth_ = std::max(1, viewWidth);
    viewHeight_ = std::max(1, viewHeight);
    virtualWidth_ = viewWidth_;
    virtualHeight_ = viewHeight_;
    scale_ = 1.0;
}

// Places the node in the middle of its band and recurses into its children one row down. Without a
// painter it only sets centres and measures; the result is the width still missing in this
// subtree, 0 when everything fits.
int TopologyPicture::layoutNode(TopologyNode& node, int band, int width, int top, toolkit::Painter* p) {
    const int x = band + width / 2;
    const int y = top + rowHeight_ / 2;
    node.x = x;
    node.y = y;
    const toolkit::Rect box{x - kHalf, y - kHalf, x + kHalf, y + kHalf};
    if (p) {
        p->setPen(kP1);
        p->setBrush(kB1);
        p->roundRect(box, 5, 5);
        if (node.picture == TopologyNode::kMakerPicture && !makerPicture_.isNull()) {
            p->stretchBlit({x - 24, y - 24, x + 24, y + 24}, makerPicture_,
                           {0, 0, makerPicture_.width(), makerPicture_.height()});
        } else {
            p->setFont(labelFont_);
            p->setTextColour(0);
            p->setTransparentBackground(true);
            p->text(box, "ID: " + std::to_string(node.physicalId),
                    toolkit::align::HCentre | toolkit::align::VCentre);
        }
    }
    // The band is shared by the number of grandchildren, a childless child counting as one.
    // Children with 0 and 3 children in a width of 400 make 4 units of 100 and get bands of 100
    // and 300.
    int units = 0;
    for (const TopologyNode* c : node.children) units += std::max(c->childCount, 1);
    const int unit = units > 0 ? width / units : width;

    int extra = 0;
    const int n = node.portCount();
    std::size_t nextChild = 0;
    int childBand = band;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t status = node.portStates[static_cast<std::size_t>(i)];
        const std::string label = std::to_string(i);
        if (status == TopologyTree::Parent) {
            if (p) {
                p->setFont(nodeFont_);
                p->text(x, y - kHalf - 20, label);
                p->fillRect({x - 2, y - kHalf - 4, x + 2, y - kHalf}, 0);
            }
            continue;
        }
        // Ports spread over 50 pixels of the lower edge: three sit at x - 25, x and x + 25. A
        // single port is handled apart because n - 1 would be a zero divisor.
        const int px = n > 1 ? x - 25 + static_cast<int>(50.0 / (n - 1) * i) : x - 25;
        const int py = y + kHalf;
        // Child ports and children are paired in order. If the map gave fewer children than child
        // ports, the surplus ports get a label but no line.
        if (status == TopologyTree::Child && nextChild < node.children.size()) {
            TopologyNode& child = *node.children[nextChild++];
            const int cw = child.childCount > 0 ? child.childCount * unit : unit;
            if (p) {
                const std::int32_t errors = i < static_cast<int>(node.portErrors.size())
                                                ? node.portErrors[static_cast<std::size_t>(i)]
                                                : 0;
                p->setPen(errors > 0 ? kP4 : kP1);
                // The line ends at the top edge of the child's box, using the same centre the
                // recursive call below works out.
                p->line(px, py, childBand + cw / 2, top + rowHeight_ + rowHeight_ / 2 - kHalf);
            }
            extra += layoutNode(child, childBand, cw, top + rowHeight_, p);
            childBand += cw;
        }
        if (p) {
            p->setFont(nodeFont_);
            p->setTextColour(0);
            p->text(px, py + 5, label);
            p->fillRect({px - 2, py, px + 2, py + 4}, 0);
        }
    }
    // A band narrower than the box plus 10 pixels, 66 in all, reports its shortfall; a width of 50
    // adds 16.
    if (width < kBox + 10) extra += kBox + 10 - width;
    if (band + width > virtualWidth_) extra += band + width - virtualWidth_;
    return extra;
}

void TopologyPicture::draw(const TopologyTree& tree, const TopologyNode* selected) {
    TopologyNode* root = tree.root();
    if (!root) {
        virtualWidth_ = viewWidth_;
        virtualHeight_ = viewHeight_;
        scale_ = 1.0;
        image_ = toolkit::Image(virtualWidth_, virtualHeight_);
        toolkit::Painter p(image_);
        p.setPen(kP2);
        p.setBrush(kB2);
        p.rectangle({0, 0, virtualWidth_, virtualHeight_});
        p.setTextColour(0);
        p.setTransparentBackground(true);
        p.setFont(toolkit::Font("Arial", 12, true));
        p.text({0, 0, virtualWidth_, virtualHeight_}, kNoTopology,
               toolkit::align::HCentre | toolkit::align::VCentre);
        return;
    }
    const int d = std::max(1, tree.depth());
    rowHeight_ = (virtualHeight_ - 30) / d;
    // A row needs 76 pixels. A tree of 5 rows in a lower view therefore raises the virtual height
    // to 5 * 76 + 30 = 410.
    if (rowHeight_ < kBox + kRowSpare) {
        virtualHeight_ = std::min(kMaxSide, (kBox + kRowSpare) * d + 30);
        rowHeight_ = kBox + kRowSpare;
    }
    // Widen until every band fits; each round only grows the width, and the width is bounded.
    for (int round = 0; round < 64; ++round) {
        const int extra = layoutNode(*root, 0, virtualWidth_, 0, nullptr);
        if (extra <= 0 || virtualWidth_ >= kMaxSide) break;
        virtualWidth_ = std::min(kMaxSide, virtualWidth_ + extra);
    }
    const double sx = static_cast<double>(virtualWidth_) / viewWidth_;
    const double sy = static_cast<double>(virtualHeight_) / viewHeight_;
    // The smaller direction is enlarged to the view's proportions so that one scale holds for both
    // axes. A view of 400 x 300 with a virtual size of 800 x 300 gets scale 2 and a height of 600.
    if (std::fabs(sx - sy) > 0.01) {
        if (sx > sy) {
            scale_ = sx;
            virtualHeight_ = std::min(kMaxSide, static_cast<int>(viewHeight_ * sx));
            rowHeight_ = (virtualHeight_ - 30) / d;
        } else {
            scale_ = sy;
            virtualWidth_ = std::min(kMaxSide, static_cast<int>(viewWidth_ * sy));
        }
    } else {
        scale_ = std::max(sx, sy);
    }
    image_ = toolkit::Image(virtualWidth_, virtualHeight_);
    toolkit::Painter p(image_);
    p.setPen(kP2);
    p.setBrush(kB2);
    p.rectangle({0, 0, virtualWidth_, virtualHeight_});
    // The selected node must belong to this tree, since its centre is set by the layout pass here.
    if (selected) {
        // The node centres of this layout are those of the final pass below.
        layoutNode(*root, 0, virtualWidth_, 0, nullptr);
        // The ring is painted before the nodes, so the final pass puts the box on top and leaves
        // the ring's outer part showing.
        p.setPen(kP3);
        p.setBrush(kB3);
        p.ellipse({selected->x - kHalf - 9, selected->y - kHalf - 9, selected->x + kHalf + 9,
                   selected->y + kHalf + 9});
    }
    layoutNode(*root, 0, virtualWidth_, 0, &p);
}

// Undoes the margin and the scale before comparing. At scale 2 the point (112, 62) becomes (200,
// 100), and a node matches within 56 virtual pixels.
TopologyNode* TopologyPicture::nodeAt(const TopologyTree& tree, int cx, int cy) const {
    const double vx = (cx - kMargin) * scale_;
    const double vy = (cy - kMargin) * scale_;
    const double reach = scale_ * kHalf;
    return tree.firstBreadthFirst(
        [&](const TopologyNode& n) { return std::hypot(n.x - vx, n.y - vy) < reach; });
}
