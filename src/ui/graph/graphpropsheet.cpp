/*
 * Runs the graph window: it stores the latest image, has the active page analyse it, and paints
 * that page's data. updateImage() copies the image under mutex_ and posts a message; onMessage()
 * then leads to processImage(), which hands the stored copy to the page. Painting is separate: a
 * timer invalidates the graph while the window is shown, and onPaint() asks the page for its
 * current data. Where both locks are needed, mutex_ is taken before targetMutex_, and that order
 * must be kept.
 */
#include "ui/graph/graphpropsheet.h"

#include <algorithm>
#include <cstring>

#include "ui/graph/graphplot.h"
#include "ui/graph/graphproppage.h"
#include "ui/graph/imageconversion.h"
#include "ui/toolkit/messagetarget.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/resources.h"
#include "ui/toolkit/tabcontrol.h"

namespace graph {

using toolkit::Rect;
using toolkit::Size;
using Ms = os::Milliseconds;

namespace {
// Image delivery gives up almost at once rather than hold back its caller; window commands can
// afford a longer wait.
constexpr Ms kImageWait{1};
constexpr Ms kWindowWait{100};

// A record whose sizes describe data that exists and fits the buffer; the decision is made before
// anything is copied.
bool describesItsData(const ImageRecord& image) {
    if (!image.data || image.rows <= 0 || image.columns <= 0 || image.rowIncrement <= 0) return false;
    // Rounds a row's bits up to whole bytes: 5 columns of 12 bits are 60 bits, so 8 bytes.
    // Widening before the multiplication keeps large sizes from overflowing int.
    const long long rowBytes =
        (static_cast<long long>(image.columns) * ImageConversion::bitsPerPixel(image.pixelFormat) + 7) / 8;
    if (image.rowIncrement < rowBytes) return false;
    return static_cast<long long>(image.rows) * image.rowIncrement <=
           static_cast<long long>(GraphPropSheet::kImageBufferSize);
}
}  // namespace

GraphPropSheet::GraphPropSheet() : PropertySheet(kTitle) {
    setResizable(true);
    setIcon(toolkit::Resources::kAppIcon);
}

GraphPropSheet::~GraphPropSheet() {
    // Done here and not left to the base destructor, because virtual calls made during destruction
    // reach this class's onDestroy() only while this destructor runs.
    destroy();
}

GuiResult GraphPropSheet::createGraphWindow(GraphPropPage& histogram, GraphPropPage& rowColPlot) {
    addPage(&histogram);
    addPage(&rowColPlot);
    resetGraph();
    return GuiOk;
}

void GraphPropSheet::resetGraph() {
    os::TimedLock lock(mutex_, kWindowWait);
    // When the lock is not had in time, neither the picture nor the pages are reset.
    if (!lock) return;
    if (picture_) {
        selectionStart_ = selectionEnd_ = -1;
        toolkit::Painter painter(*picture_);
        GraphPlot::blank(
            painter, {std::min(graph_.width(), kPictureWidth), std::min(graph_.height(), kPictureHeight)});
    }
    for (int i = 0; i < pageCount(); ++i)
        if (auto* p = dynamic_cast<GraphPropPage*>(page(i))) p->ResetData();
}

GuiResult GraphPropSheet::toggleWindowState(toolkit::WindowHandle::Value parent) {
    if (!parent) return GuiInvalidArgument;
    os::TimedLock lock(mutex_, kWindowWait);
    // A busy sheet leaves the window as it was and still answers GuiOk, so that result does not
    // prove the window was toggled.
    if (!lock) return GuiOk;
    if (exists()) {
        destroy();
        return exists() ? GuiFailed : GuiOk;
    }
    if (!createOver(parent)) return GuiDialogFailed;
    show(true);
    return GuiOk;
}

GuiResult GraphPropSheet::updateImage(ZYNCameraContext* context, const ImageRecord* image) {
    if (!image || !describesItsData(*image)) return GuiInvalidArgument;
    std::shared_ptr<toolkit::MessageTarget> target;
    {
        os::TimedLock lock(mutex_, kImageWait);
        if (!lock) return GuiOk;  // busy: this image is dropped, the next one repairs the picture
        // Allocated with the first image and reused afterwards. The bytes start uninitialised, so
        // only the part covered by the stored record's rows may be read.
        if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kImageBufferSize);
        const std::size_t bytes =
            static_cast<std::size_t>(image->rows) * static_cast<std::size_t>(image->rowIncrement);
        std::memcpy(buffer_.get(), image->data, bytes);
        stored_ = *image;
        // The copied record still points at the caller's pixels; redirecting it to the buffer lets
        // later analysis run without them.
        stored_.data = buffer_.get();
        context_ = context;
        // Taking a shared reference keeps the target alive if the window is destroyed before the
        // post below.
        std::lock_guard guard(targetMutex_);
        target = target_;
    }
    // Posted after both locks are released, so that processImage() does not lose its short wait to
    // this very call. Without a window there is no target, and the image is merely stored.
    if (target) target->post(GraphPropPage::kProcessImageMessage);
    return GuiOk;
}

GuiResult GraphPropSheet::getWindowState(std::uint32_t* shown) const {
    if (!shown) return GuiInvalidArgument;
    *shown = exists() ? 1 : 0;
    return GuiOk;
}

Rect GraphPropSheet::plotArea() const {
    return {graph_.left + kMargin, graph_.top + kMargin, graph_.right - kMargin, graph_.bottom - kMargin};
}

Size GraphPropSheet::minimumClientSize() const {
    return {tabAreaWidth_ + 12, tabAreaHeight_ + 320};
}

Size GraphPropSheet::maximumClientSize() const {
    return {kMargin + kPictureWidth, kMargin + tabAreaHeight_ + kPictureHeight};
}

GraphPropPage* GraphPropSheet::activeGraphPage() const {
    return dynamic_cast<GraphPropPage*>(activePage());
}

bool GraphPropSheet::onInitDialog() {
    // The tab sizes measured below feed the size limits, and layout() does nothing while
    // tabAreaHeight_ is 0, so measuring comes before sizing.
    PropertySheet::onInitDialog();
    picture_ = std::make_unique<toolkit::Image>(kPictureWidth, kPictureHeight);
    graph_ = kInitialGraphRect;
    if (toolkit::TabControl* tabs = tabControl()) {
        tabs->setVisible(true);
        const Rect bar = tabs->rect();
        tabBarHeight_ = bar.height();
        tabAreaWidth_ = bar.width();
        tabAreaHeight_ = bar.height() + largestPageSize().height + PropertySheet::kMargin;
    }
    setClientSizeLimits(minimumClientSize(), maximumClientSize());
    setClientSize(minimumClientSize().width, minimumClientSize().height);
    relayout();
    // The target is published last, so images cannot post to the window before its picture and
    // layout are ready.
    std::lock_guard guard(targetMutex_);
    target_ = messageTarget();
    return true;
}

void GraphPropSheet::onDestroy() {
    {
        // Withdrawn first, so later images find no target while the rest of the window is taken
        // down.
        std::lock_guard guard(targetMutex_);
        target_.reset();
    }
    killTimer(kRedrawTimer);
    picture_.reset();
    PropertySheet::onDestroy();
}

void GraphPropSheet::onShow(bool shown) {
    if (shown)
        setTimer(kRedrawTimer, kRedrawPeriodMs);
    else
        killTimer(kRedrawTimer);
}

void GraphPropSheet::onTimer(int timerId) {
    // New data shows at the next tick, so the redraw rate does not depend on how fast images
    // arrive.
    if (timerId == kRedrawTimer) invalidate(graph_);
}

void GraphPropSheet::onSize(int width, int height) {
    layout(width, height);
}

void GraphPropSheet::relayout() {
    const Rect client = clientRect();
    layout(client.width(), client.height());
}

void GraphPropSheet::layout(int width, int height) {
    toolkit::TabControl* tabs = tabControl();
    if (!activePage() || !tabs || tabAreaHeight_ == 0) return;
    // Only the right and bottom edges follow the window; the tab bar and pages keep their size and
    // move below the graph.
    graph_.right = width - kMargin / 2;
    graph_.bottom = height - tabAreaHeight_ - kMargin / 2;
    const Rect bar = tabs->rect();
    const int top = graph_.bottom + 10;
    tabs->setRect({bar.left, top, bar.left + bar.width(), top + bar.height()});
    for (int i = 0; i < pageCount(); ++i) {
        toolkit::PropertyPage* p = page(i);
        if (!p->exists()) continue;
        const Rect r = p->clientRect();
        // Centres the page in the tab area: one that is 40 pixels narrower moves 20 to the right.
        p->moveTo(bar.left + (tabAreaWidth_ - r.width()) / 2, top + tabBarHeight_);
    }
    invalidate();
}

void GraphPropSheet::onCommand(const toolkit::Command& command) {
    PropertySheet::onCommand(command);
    // A page made on its first showing sits where the plain sheet puts pages: move it under the plot.
    if (command.id == kTabsId && command.code == toolkit::Notify::SelectionChanged) relayout();
}

void GraphPropSheet::onPageChanging(toolkit::PropertyPage* leaving) {
    // Positions come from the leaving page's own scale, so they would mark something else on the
    // next page.
    selectionStart_ = selectionEnd_ = -1;
    invalidate(graph_);
    if (auto* p = dynamic_cast<GraphPropPage*>(leaving)) p->OnPageChanging();
}

int GraphPropSheet::positionAt(int x, bool clamp) const {
    GraphPropPage* p = activeGraphPage();
    if (!p) return -1;
    const int plotWidth = graph_.width() - 2 * kMargin;
    // A point 100 pixels into a plot 400 wide gives 0.25; a plot without width gives 0 instead of
    // dividing by zero.
    double f = plotWidth > 0 ? static_cast<double>(x - kMargin - graph_.left) / plotWidth : 0.0;
    if (clamp) f = std::clamp(f, 0.0, 1.0);
    return p->PositionFromFraction(f);
}

void GraphPropSheet::onMouse(const toolkit::MouseEvent& e) {
    const Rect plot = plotArea();
    const bool inside = e.x > plot.left && e.x < plot.right && e.y > plot.top && e.y < plot.bottom;
    using Kind = toolkit::MouseEvent::Kind;
    if (e.kind == Kind::Down && e.button == toolkit::MouseEvent::Button::Left) {
        if (!inside) return;
        selectionStart_ = positionAt(e.x, false);
        selectionEnd_ = -1;
        setCapture();
    } else if (e.kind == Kind::Move && e.leftHeld) {
        // A drag may leave the plot, so the fraction is clamped here; presses and releases are
        // tested against the plot instead.
        selectionEnd_ = positionAt(e.x, true);
    } else if (e.kind == Kind::Up && e.button == toolkit::MouseEvent::Button::Left) {
        // Capture ends before the test, so a release outside the plot also frees the mouse; the
        // selection then keeps the end from the last move.
        releaseCapture();
        if (!inside) return;
        selectionEnd_ = positionAt(e.x, false);
        // A click without a drag has equal ends and clears the selection.
        if (selectionEnd_ == selectionStart_) selectionStart_ = selectionEnd_ = -1;
    }
}

void GraphPropSheet::onPaint(toolkit::Painter& painter) {
    GraphPropPage* p = activeGraphPage();
    if (!p || !picture_) return;
    // Clamped to the picture's size, so neither drawing nor copying goes beyond it.
    const Size size{std::clamp(graph_.width(), 0, kPictureWidth),
                    std::clamp(graph_.height(), 0, kPictureHeight)};
    GraphData data;
    // When the page has nothing to draw, the picture keeps its earlier content and that is shown
    // again.
    if (p->GetGraphData(selectionStart_, selectionEnd_, data)) {
        toolkit::Painter memory(*picture_);
        GraphPlot::draw(memory, size, data, selectionStart_, selectionEnd_, p->GetXAxisTitle(),
                        p->GetYAxisTitle());
    }
    painter.stretchBlit({graph_.left, graph_.top, graph_.left + size.width, graph_.top + size.height},
                        *picture_, {0, 0, size.width, size.height});
}

std::intptr_t GraphPropSheet::onMessage(unsigned message, std::intptr_t, std::intptr_t) {
    if (message != GraphPropPage::kProcessImageMessage) return 0;
    return processImage() ? 1 : 0;
}

bool GraphPropSheet::processImage() {
    // Held throughout the page's analysis, so updateImage() cannot overwrite the buffer being
    // read; an image arriving meanwhile is dropped after its wait.
    os::TimedLock lock(mutex_, kImageWait);
    if (!lock) return false;
    // A new pixel format can change what positions mean, so the selection is cleared before the
    // page sees the image.
    if (stored_.pixelFormat != lastFormat_) {
        selectionStart_ = selectionEnd_ = -1;
        lastFormat_ = stored_.pixelFormat;
    }
    if (GraphPropPage* p = activeGraphPage()) p->ProcessImage(context_, &stored_);
    return true;
}

}  // namespace graph
