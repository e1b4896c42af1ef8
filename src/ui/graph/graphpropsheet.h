// The graph window: a resizable sheet with the plot above its pages. It keeps a copy of the latest
// image handed in from any thread, lets the active page analyse it on the window thread, and redraws
// the active page's curves every 5 ms while shown.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "os/sync.h"
#include "ui/toolkit/image.h"
#include "ui/toolkit/propertysheet.h"
#include "ui/toolkit/windowhandle.h"

namespace toolkit {
class MessageTarget;
}

namespace graph {

class GraphPropPage;

class GraphPropSheet : public toolkit::PropertySheet {
  public:
    static constexpr const char* kTitle = "ZYN Image Utility";
    static constexpr int kMargin = 50;
    static constexpr int kRedrawTimer = 456123;
    static constexpr int kRedrawPeriodMs = 5;
    static constexpr std::size_t kImageBufferSize = 36'000'000;
    static constexpr int kPictureWidth = 2000;
    static constexpr int kPictureHeight = 1200;
    static constexpr toolkit::Rect kInitialGraphRect{25, 25, 220, 120};

    GraphPropSheet();
    ~GraphPropSheet() override;

    // The sheet operations behind the graph window's exports. All but updateImage run on the window
    // thread.
    GuiResult createGraphWindow(GraphPropPage& histogram, GraphPropPage& rowColPlot);
    void resetGraph();
    GuiResult toggleWindowState(toolkit::WindowHandle::Value parent);
    // Any thread: stores a copy of the image (dropped when the sheet is busy for 1 ms) and asks the
    // window to analyse it. Records with sizes that do not describe their data are refused with 3.
    GuiResult updateImage(ZYNCameraContext* context, const ImageRecord* image);
    GuiResult getWindowState(std::uint32_t* shown) const;

    int selectionStart() const { return selectionStart_; }
    int selectionEnd() const { return selectionEnd_; }
    toolkit::Rect graphRect() const { return graph_; }
    toolkit::Rect plotArea() const;
    std::uint32_t lastPixelFormat() const { return lastFormat_; }
    // The stored image (its data is the sheet's buffer); window thread only.
    const ImageRecord& storedImage() const { return stored_; }
    // The off-screen picture while the window exists, else null.
    const toolkit::Image* picture() const { return picture_.get(); }
    // The client size limits: minimum and maximum.
    toolkit::Size minimumClientSize() const;
    toolkit::Size maximumClientSize() const;

  protected:
    bool onInitDialog() override;
    void onDestroy() override;
    void onShow(bool shown) override;
    void onTimer(int timerId) override;
    void onSize(int width, int height) override;
    void onMouse(const toolkit::MouseEvent& event) override;
    void onPaint(toolkit::Painter& painter) override;
    std::intptr_t onMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;
    void onCommand(const toolkit::Command& command) override;
    void onPageChanging(toolkit::PropertyPage* leaving) override;

  private:
    GraphPropPage* activeGraphPage() const;
    void layout(int width, int height);
    void relayout();
    bool processImage();
    int positionAt(int x, bool clamp) const;

    os::TimedMutex mutex_;  // guards the stored image, its buffer and context
    ImageRecord stored_{};
    std::unique_ptr<std::uint8_t[]> buffer_;
    ZYNCameraContext* context_ = nullptr;
    std::uint32_t lastFormat_ = 0;

    // Where the intake posts; set while the window exists.
    mutable std::mutex targetMutex_;
    std::shared_ptr<toolkit::MessageTarget> target_;

    std::unique_ptr<toolkit::Image> picture_;
    toolkit::Rect graph_ = kInitialGraphRect;
    int tabBarHeight_ = 0;
    int tabAreaHeight_ = 0;  // the tab row and the page under it
    int tabAreaWidth_ = 0;
    int selectionStart_ = -1;
    int selectionEnd_ = -1;
};

}  // namespace graph
