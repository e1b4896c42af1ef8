/*
 * Shows the camera's bus as a picture of nodes and keeps it current. A posted message runs a load:
 * the topology map is fetched and parsed into the tree, link-active nodes are asked for their
 * details, the cameras are listed, and the port error registers are read before the tree is drawn.
 * A bus reset only arms a one-shot wait that ends in another load, while the periodic timer adds
 * new port errors and redraws. supported_, loading_ and loaded_ decide what painting shows and
 * whether a click selects a node.
 */
#include "ui/pages/busdlgpage.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "resources/dialogs/dialogs.h"
#include "ui/pages/buscallbackrelay.h"
#include "ui/pages/topologytext.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/messagebox.h"
#include "ui/toolkit/messagetarget.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/services.h"

using namespace dialogs::bus;
using settings::coreCall;
using settings::CoreOps;
using toolkit::Command;
using toolkit::Notify;

namespace {
constexpr int kMargin = TopologyPicture::kMargin;
constexpr int kFrameLeft = 8;  // the frame sits at (8, 8); the view inside it at the margin
// Room in the array handed to EnumerateCameras; the count that comes back is cut to it.
constexpr std::uint32_t kMaxCameras = 1024;

// The result must be checked before value is used, since 0 can also be what a register really
// holds.
bool readPhy(ZYNCameraContext* ctx, std::uint32_t node, std::uint32_t page, std::uint32_t port,
             std::uint32_t reg, std::uint32_t& value) {
    value = 0;  // a failed read leaves nothing of an earlier one
    return coreCall(&CoreOps::ReadPhyRegister, ctx, node, page, port, reg, &value) == VistrelOk;
}
// Picture 7032, the maker's node: a camera body with its lens, 64 x 64.
toolkit::Image makerPicture() {
    toolkit::Image image(64, 64, 0xFFB651);
    toolkit::Painter p(image);
    p.setPen(toolkit::Pen(toolkit::Pen::Style::Solid, 2, 0x303030));
    p.setBrush(toolkit::Brush(toolkit::Brush::Style::Solid, 0x505050));
    p.roundRect({6, 16, 58, 52}, 6, 6);
    p.setBrush(toolkit::Brush(toolkit::Brush::Style::Solid, 0x202020));
    p.ellipse({20, 20, 44, 44});
    p.setBrush(toolkit::Brush(toolkit::Brush::Style::Solid, 0xC08040));
    p.ellipse({26, 26, 38, 38});
    p.fillRect({40, 10, 52, 16}, 0x505050);
    return image;
}

}  // namespace

CBusDlgPage::CBusDlgPage() : GuiLibPropPage(dialogs::kBusPage) {
    setHelpPageName(kHelpTopic);
    setRefreshTimer(kTimerId, kTimerPeriodMs);
    // Posted, not called, so the load starts only after the click handler has returned.
    route(Refresh, Notify::Clicked, [this](const Command&) { postMessage(kReloadMessage); });
}

CBusDlgPage::~CBusDlgPage() {
    // The relay entry goes before the core registration, so a bus message arriving in between
    // finds no listed key and posts nothing.
    BusCallbackRelay::remove(this);
    if (callbackRegistered_) coreCall(&CoreOps::UnregisterBusCallback, camera_, &BusCallbackRelay::relay);
}

bool CBusDlgPage::onInitDialog() {
    const toolkit::Rect client = clientRect();
    const int w = client.width(), h = client.height();
    // A client area of 400 x 400 gives a view of 376 x 301 in a frame of 384 x 309, 8 pixels more
    // each way. The lower limit of 1 keeps the sizes positive in a very small window.
    viewWidth_ = std::max(1, w - 24);
    viewHeight_ = std::max(1, h - 99);
    item(Frame)->setRect(
        {kFrameLeft, kFrameLeft, kFrameLeft + std::max(1, w - 16), kFrameLeft + std::max(1, h - 91)});
    picture_.reset(viewWidth_, viewHeight_);

    // Fonts: "ID: 128" must fit in the node box less 3 pixels.
    toolkit::Image scratch(8, 8);
    // The small image only gives the painter something to measure on; nothing is drawn in it.
    toolkit::Painter measure(scratch);
    auto fits = [&](const toolkit::Font& f) {
        measure.setFont(f);
        const toolkit::Size s = measure.textExtent("ID: 128");
        return s.width <= TopologyPicture::kBox - 3 && s.height <= TopologyPicture::kBox - 3;
    };
    labelFont_ = toolkit::Font("Arial", 12);
    if (fits(labelFont_)) {
        nodeFont_ = toolkit::Font("Arial", 11);
    } else {
        // Takes the largest height from 12 down that fits, or 1 if none does. Node text is two
        // smaller where that leaves a positive height: labels at 9 give nodes at 7, while labels
        // at 2 are used for both.
        int height = 12;
        while (height > 1 && !fits(toolkit::Font("Arial", height))) --height;
        labelFont_ = toolkit::Font("Arial", height);
        nodeFont_ = height > 2 ? toolkit::Font("Arial", height - 2) : labelFont_;
    }
    picture_.setFonts(labelFont_, nodeFont_);
    picture_.setMakerPicture(makerPicture());

    // The name falls back to null, and strcasecmp cannot take null, so the pointer is tested
    // first.
    const char* name = settings::coreCallOr<const char*>(nullptr, &CoreOps::GetDriverName, camera_);
    item(RefreshNote)->setVisible(name && strcasecmp(name, "zyn1394b.sys") == 0);

    // The page keeps the shared pointer and the relay gets a weak one, so being listed there does
    // not keep the target alive.
    target_ = messageTarget();
    // Only a post on the shared delivery thread: the page waits out the 2 s on its own timer.
    BusCallbackRelay::add(this, target_, kBusResetMessage, 1u << VistrelBusMessageBusReset);
    // The relay entry must already be in place, because a callback may come as soon as the core
    // holds the registration. The result is remembered so that teardown unregisters only what was
    // registered.
    callbackRegistered_ = coreCall(&CoreOps::RegisterBusCallback, camera_, &BusCallbackRelay::relay,
                                   static_cast<void*>(this)) == VistrelOk;
    // The first load comes as a message, so the window is up and drawn before it.
    postMessage(kReloadMessage);
    return true;
}

void CBusDlgPage::onDestroy() {
    BusCallbackRelay::remove(this);
    if (callbackRegistered_) coreCall(&CoreOps::UnregisterBusCallback, camera_, &BusCallbackRelay::relay);
    // Cleared so that the destructor does not unregister again: the core removes by callback
    // alone, and a second call could take the registration of another page of this kind.
    callbackRegistered_ = false;
    // Ends a wait still running, which would otherwise start a load for a window that is going
    // away.
    killTimer(kBusResetTimerId);
    GuiLibPropPage::onDestroy();
}

std::intptr_t CBusDlgPage::onMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    if (message == kReloadMessage) {
        loadTopology();
        return 1;
    }
    // With resets at 0 s and 1.5 s the wait starts over at the second one, so a single load
    // follows at about 3.5 s.
    if (message == kBusResetMessage) {
        BusCallbackRelay::taken(this);
        setTimer(kBusResetTimerId, kBusResetDelayMs);  // a later reset restarts the wait
        return 0;
    }
    return GuiLibPropPage::onMessage(message, wParam, lParam);
}

void CBusDlgPage::onTimer(int timerId) {
    if (timerId == kBusResetTimerId) {
        // Killed before the load, which makes the wait fire once for a burst of resets.
        killTimer(kBusResetTimerId);
        loadTopology();
        return;
    }
    // loadTopology clears loaded_ before it empties the tree, so a tick that comes during a load
    // reads no ports and draws nothing.
    if (timerId == static_cast<int>(kTimerId) && loaded_) {
        readPortErrors();
        redraw();
    }
}

// Asks twice: the first call passes no text buffers and yields the sizes, the second fills buffers
// of those sizes. If either fails, the node keeps hasDetails as it was and the load goes on with
// the next node.
void CBusDlgPage::readNodeDetails(TopologyNode& node) {
    if (!settings::coreOperation(&CoreOps::GetNodeDetails)) return;
    const auto id = static_cast<std::uint16_t>(node.physicalId);
    std::uint32_t vendorSize = 0, modelSize = 0;
    double chip = 0;
    if (coreCall(&CoreOps::GetNodeDetails, camera_, id, &vendorSize, nullptr, &modelSize, nullptr, &chip,
                 nullptr, nullptr) != VistrelOk)
        return;
    // One zero byte more than reported, and strnlen below stays within the buffer, so the text
    // ends properly even if the core writes no terminator.
    std::vector<char> vendor(vendorSize + 1, '\0'), model(modelSize + 1, '\0');
    // Starts as null because free is called whether or not the second call succeeded, and free
    // does nothing with null.
    double* voltages = nullptr;
    std::uint32_t voltageCount = 0;
    const VistrelResult r = coreCall(&CoreOps::GetNodeDetails, camera_, id, &vendorSize, vendor.data(),
                                     &modelSize, model.data(), &chip, &voltages, &voltageCount);
    if (r == VistrelOk) {
        node.hasDetails = true;
        node.vendor.assign(vendor.data(), strnlen(vendor.data(), vendor.size()));
        node.model.assign(model.data(), strnlen(model.data(), model.size()));
        node.chipIdLow = chip;
        if (voltages) node.voltages.assign(voltages, voltages + voltageCount);
        if (node.vendor == "Zynetra" || node.vendor == "ZYN") node.picture = TopologyNode::kMakerPicture;
    }
    std::free(voltages);  // NOLINT(cppcoreguidelines-owning-memory): the core allocates it with malloc
}

// Runs in the window's thread from a message or the reset timer. loading_ is held until the port
// errors are read; painting shows the querying text for that long.
void CBusDlgPage::loadTopology() {
    if (loading_ || !supported_) return;  // a reload asked for during a load is that load
    loading_ = true;
    ++loads_;
    item(Refresh)->setEnabled(false);
    tree_.clear();
    // Points at a node owned by the tree, so it must be dropped together with the tree's content.
    selected_ = nullptr;
    loaded_ = false;
    invalidate();
    updateNow();  // "Querying ..." while the nodes are asked

    std::vector<std::uint32_t> map;
    bool fetched = false;
    // Only a size of 0 is tried again, up to kMapAttempts times. A refused size query marks the
    // page unsupported, while a refused map ends just this load and leaves an empty tree.
    for (int attempt = 0; attempt < kMapAttempts; ++attempt) {
        std::uint32_t size = 0;
        if (coreCall(&CoreOps::GetTopologyMap, camera_, static_cast<std::uint32_t*>(nullptr), &size) !=
            VistrelOk) {
            toolkit::Services::messageBox().ask(widget(), toolkit::Question(kNoSizeText));
            supported_ = false;
            // The Refresh button stays disabled on this path, as further loads return at once
            // while supported_ is false.
            loading_ = false;
            redraw();
            return;
        }
        if (size == 0) continue;
        map.assign(size, 0);
        // Goes in as the room available and comes back as the number of entries: for a size of 40,
        // a returned 36 keeps 36 entries and a returned 50 keeps 40.
        std::uint32_t got = size;
        if (coreCall(&CoreOps::GetTopologyMap, camera_, map.data(), &got) != VistrelOk) {
            toolkit::Services::messageBox().ask(widget(), toolkit::Question(kNoMapText));
            map.clear();
            break;
        }
        map.resize(std::min(got, size));  // only what the driver wrote
        fetched = true;
        break;
    }
    if (fetched) {
        tree_.load(map.data(), map.size());
        for (const auto& node : tree_.nodes())
            if (node->linkActive) readNodeDetails(*node);
    }
    // The vector is sized to the full limit for the call and then cut to the count returned; a
    // failed call counts as no cameras.
    cameras_.assign(kMaxCameras, CameraInfo{});
    std::uint32_t count = kMaxCameras;
    if (coreCall(&CoreOps::EnumerateCameras, cameras_.data(), &count) != VistrelOk) count = 0;
    cameras_.resize(std::min(count, kMaxCameras));
    loaded_ = true;
    readPortErrors();
    loading_ = false;
    item(Refresh)->setEnabled(true);
    picture_.reset(viewWidth_, viewHeight_);
    redraw();
}

// Node ids run without gaps from 0 on a 1394 bus, at most 63, so the first id missing from the
// tree ends the loop.
void CBusDlgPage::readPortErrors() {
    for (std::uint32_t id = 0; id < 64; ++id) {
        TopologyNode* node = tree_.find(id);
        if (!node) break;
        for (int i = 0; i < node->portCount(); ++i) {
            std::uint32_t value = 0;
            std::int32_t& count = node->portErrors[static_cast<std::size_t>(i)];
            // A failed read sets the count to -1, and the next good one starts again from 0: -1
            // followed by a reading of 3 gives 3, then a reading of 2 gives 5.
            if (readPhy(camera_, id, 0, static_cast<std::uint32_t>(i), 12, value))
                count = std::max(count, 0) + static_cast<std::int32_t>(value);
            else
                count = -1;
        }
        // Three registers of one byte each form a 24-bit id, first byte highest: 0x12, 0x34 and
        // 0x56 give 0x123456. The name looked up from it is used only when the node has no vendor
        // yet, so one from the configuration ROM wins.
        std::uint32_t b0 = 0, b1 = 0, b2 = 0;
        if (readPhy(camera_, id, 1, 0, 10, b0) && readPhy(camera_, id, 1, 0, 11, b1) &&
            readPhy(camera_, id, 1, 0, 12, b2) && node->vendor.empty()) {
            if (const char* name =
                    TopologyText::phyVendorName((b0 & 0xFF) << 16 | (b1 & 0xFF) << 8 | (b2 & 0xFF)))
                node->vendor = name;
        }
        if (readPhy(camera_, id, 1, 0, 13, b0) && readPhy(camera_, id, 1, 0, 14, b1) &&
            readPhy(camera_, id, 1, 0, 15, b2))
            node->phyProductId = (b0 & 0xFF) << 16 | (b1 & 0xFF) << 8 | (b2 & 0xFF);
        else
            node->phyProductId = 0;
    }
}

// Renders into the off-screen picture first and then asks for a repaint; onDrawItem just copies
// the result.
void CBusDlgPage::redraw() {
    if (supported_) picture_.draw(tree_, selected_);
    if (exists()) invalidate();
}

std::vector<std::string> CBusDlgPage::infoLines() const {
    return TopologyText::infoLines(selected_, cameras_);
}

void CBusDlgPage::onMouse(const toolkit::MouseEvent& event) {
    if (event.kind != toolkit::MouseEvent::Kind::Down || event.button != toolkit::MouseEvent::Button::Left)
        return;
    if (!supported_ || !loaded_) return;
    TopologyNode* hit = picture_.nodeAt(tree_, event.x, event.y);
    // A click beside the nodes keeps the current selection.
    if (!hit) return;
    selected_ = hit;
    redraw();
}

void CBusDlgPage::onDrawItem(int controlId, toolkit::Painter& p, const toolkit::Rect&) {
    if (controlId != Frame) return;
    // Frame-local coordinates: the view starts at the margin less the frame's offset.
    const int left = kMargin - kFrameLeft, top = kMargin - kFrameLeft;
    const toolkit::Rect view{left, top, left + viewWidth_, top + viewHeight_};
    p.setTransparentBackground(true);
    p.setTextColour(0);
    if (!supported_ || loading_ || !loaded_) {
        p.frameRect(view, 0);
        p.setFont(infoFont_);
        p.text(view, !supported_ ? kNotSupportedText : "Querying the configuration rom of each node...",
               toolkit::align::HCentre | toolkit::align::VCentre);
        return;
    }
    const toolkit::Image& image = picture_.image();
    if (!image.isNull()) p.stretchBlit(view, image, {0, 0, image.width(), image.height()});
    p.setFont(nodeFont_);
    // lines.front() is read without a test, so infoLines must give at least one line even when no
    // node is selected.
    const std::vector<std::string> lines = infoLines();
    const int h = p.textExtent(lines.front()).height;
    const int cx = left + viewWidth_ / 2;
    if (!selected_) {
        p.text(cx, top + viewHeight_ - h - 12, lines.front(), toolkit::align::HCentre);
        return;
    }
    // Places are counted up from the bottom for four lines: with a line height of 14 and a view
    // 301 high, the first line starts at 243 and the fourth at 285, ending 2 pixels above the
    // edge.
    for (std::size_t k = 0; k < lines.size(); ++k)
        p.text(cx, top + viewHeight_ - static_cast<int>(4 - k) * h - 2, lines[k], toolkit::align::HCentre);
}
