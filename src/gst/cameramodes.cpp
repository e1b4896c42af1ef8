#include "gst/cameramodes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zyngst {

namespace {

constexpr std::uint32_t kRateCount = 8;
constexpr const char* kCustomPrefix = "format7-";

bool isCurrentCustom(const CameraOffer& offer, const CameraOffer::Custom& c) {
    return offer.currentCustom == static_cast<std::int32_t>(c.mode);
}

// GStreamer's ranges with a step want both ends on the step.
void setRange(GstStructure* s, const char* field, std::uint32_t unit, std::uint32_t max) {
    unit = std::max<std::uint32_t>(unit, 1);
    const std::uint32_t top = max / unit * unit;
    if (top <= unit) {
        gst_structure_set(s, field, G_TYPE_INT, static_cast<int>(unit), nullptr);
        return;
    }
    GValue v = G_VALUE_INIT;
    g_value_init(&v, GST_TYPE_INT_RANGE);
    gst_value_set_int_range_step(&v, static_cast<int>(unit), static_cast<int>(top), static_cast<int>(unit));
    gst_structure_set_value(s, field, &v);
    g_value_unset(&v);
}

GstStructure* formatStructure(const CapsFormat& f, std::uint32_t tileOrder) {
    const std::string name = formatName(f, tileOrder);
    return gst_structure_new(f.media, "format", G_TYPE_STRING, name.c_str(), nullptr);
}

void appendFixedAs(GstCaps* caps, const CameraOffer& offer, const CameraOffer::Fixed& m, const CapsFormat& f) {
    GstStructure* s = formatStructure(f, offer.tileOrder);
    gst_structure_set(s, "width", G_TYPE_INT, static_cast<int>(m.mode->width), "height", G_TYPE_INT,
                      static_cast<int>(m.mode->height), nullptr);
    // The fastest first: fixation takes the first.
    GValue list = G_VALUE_INIT;
    g_value_init(&list, GST_TYPE_LIST);
    for (std::uint32_t r = kRateCount; r-- > 0;) {
        if (!(m.rates >> r & 1u)) continue;
        GValue v = G_VALUE_INIT;
        g_value_init(&v, GST_TYPE_FRACTION);
        int num = 0, den = 1;
        frameRateFraction(r, num, den);
        gst_value_set_fraction(&v, num, den);
        gst_value_list_append_and_take_value(&list, &v);
    }
    if (gst_value_list_get_size(&list) == 1)
        gst_structure_set_value(s, "framerate", gst_value_list_get_value(&list, 0));
    else
        gst_structure_set_value(s, "framerate", &list);
    g_value_unset(&list);
    gst_caps_append_structure(caps, s);
}

void appendFixed(GstCaps* caps, const CameraOffer& offer, const CameraOffer::Fixed& m) {
    for (const CapsFormat& f : capsFormats())
        if (f.pixelFormat == m.mode->pixelFormat && m.rates) appendFixedAs(caps, offer, m, f);
}

void appendCustom(GstCaps* caps, const CameraOffer& offer, const CameraOffer::Custom& c, const RegionRequest& region,
                  std::uint32_t firstFormat) {
    const CustomImageInfo& i = c.info;
    if (region.left >= i.maxWidth || region.top >= i.maxHeight) return;
    // Positions and fixed sizes off the camera's units cannot be set.
    const std::uint32_t pw = std::max<std::uint32_t>(i.positionUnitWidth, 1), ph = std::max<std::uint32_t>(i.positionUnitHeight, 1);
    const std::uint32_t uw = std::max<std::uint32_t>(i.unitWidth, 1), uh = std::max<std::uint32_t>(i.unitHeight, 1);
    if (region.left % pw || region.top % ph || region.width % uw || region.height % uh) return;
    const std::uint32_t roomW = i.maxWidth - region.left, roomH = i.maxHeight - region.top;
    if ((region.width && region.width > roomW) || (region.height && region.height > roomH)) return;
    std::vector<const CapsFormat*> formats;
    for (const CapsFormat& f : capsFormats())
        if (i.pixelFormats & f.pixelFormat) formats.push_back(&f);
    std::stable_partition(formats.begin(), formats.end(),
                          [&](const CapsFormat* f) { return f->pixelFormat == firstFormat; });
    for (const CapsFormat* f : formats) {
        GstStructure* s = formatStructure(*f, offer.tileOrder);
        if (region.width)
            gst_structure_set(s, "width", G_TYPE_INT, static_cast<int>(region.width), nullptr);
        else
            setRange(s, "width", i.unitWidth, roomW);
        if (region.height)
            gst_structure_set(s, "height", G_TYPE_INT, static_cast<int>(region.height), nullptr);
        else
            setRange(s, "height", i.unitHeight, roomH);
        // The rate follows from the packet size and the region: variable as far as caps go.
        gst_structure_set(s, "framerate", GST_TYPE_FRACTION_RANGE, 0, 1, G_MAXINT, 1, nullptr);
        gst_caps_append_structure(caps, s);
    }
}

bool regionAsked(const ModeSelection& selection, const RegionRequest& r) {
    return selection.kind == ModeSelection::Kind::Any && (r.left || r.top || r.width || r.height);
}

bool matchesFormat(const GstStructure* s, const CapsFormat& f, std::uint32_t tileOrder) {
    if (!gst_structure_has_name(s, f.media)) return false;
    const char* format = gst_structure_get_string(s, "format");
    return format && formatName(f, tileOrder) == format;
}

}  // namespace

const FixedMode* findFixedMode(std::uint32_t mode) {
    for (const FixedMode& m : fixedModes())
        if (m.mode == mode) return &m;
    return nullptr;
}

const CapsFormat* findCapsFormat(std::uint32_t pixelFormat) {
    for (const CapsFormat& f : capsFormats())
        if (f.pixelFormat == pixelFormat) return &f;
    return nullptr;
}

std::string formatName(const CapsFormat& format, std::uint32_t tileOrder) {
    if (format.format) return format.format;
    std::string name = tileName(tileOrder);
    if (format.bytesNum == 2) name += "16le";
    return name;
}

std::uint32_t packedRowBytes(const CapsFormat& format, std::uint32_t width) {
    return width * format.bytesNum / format.bytesDen;
}

std::uint32_t paddedRowBytes(const CapsFormat& format, std::uint32_t width) {
    return (packedRowBytes(format, width) + 3u) & ~3u;
}

void frameRateFraction(std::uint32_t rate, int& num, int& den) {
    // 1.875 x 2^rate frames per second.
    num = 15 << rate;
    den = 8;
    while (den > 1 && num % 2 == 0) {
        num /= 2;
        den /= 2;
    }
}

std::optional<ModeSelection> parseMode(const std::string& text) {
    if (text.empty() || text == "auto") return ModeSelection{};
    if (text.rfind(kCustomPrefix, 0) == 0) {
        const std::string n = text.substr(std::strlen(kCustomPrefix));
        if (n.size() == 1 && n[0] >= '0' && n[0] < '0' + static_cast<int>(VISTREL_CUSTOM_MODE_COUNT))
            return ModeSelection{ModeSelection::Kind::Custom, static_cast<std::uint32_t>(n[0] - '0')};
        return std::nullopt;
    }
    for (const FixedMode& m : fixedModes())
        if (text == m.name || text == std::to_string(m.mode)) return ModeSelection{ModeSelection::Kind::Fixed, m.mode};
    return std::nullopt;
}

std::string modeWords() {
    std::string words = "auto";
    for (const FixedMode& m : fixedModes()) words += std::string(", ") + m.name;
    return words + ", format7-0 to format7-7";
}

std::vector<CameraInfo> busCameras() {
    std::vector<CameraInfo> cameras(8);
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto count = static_cast<std::uint32_t>(cameras.size());
        const VistrelResult r = vistrelEnumerateCameras(cameras.data(), &count);
        if (r == VistrelOk) {
            cameras.resize(std::min<std::size_t>(count, cameras.size()));
            return cameras;
        }
        if (r != VistrelBufferTooSmall) break;
        cameras.resize(count);  // the number needed; asked again, the bus may have changed meanwhile
    }
    return {};
}

CameraOffer readOffer(ZYNCameraContext* ctx) {
    CameraOffer offer;
    std::uint32_t tile = 0;
    if (vistrelReadRegister(ctx, 0x1040, &tile) == VistrelOk) {
        switch (tile) {
            case 0x52474742: offer.tileOrder = 0; break;  // "RGGB"
            case 0x47524247: offer.tileOrder = 1; break;  // "GRBG"
            case 0x47425247: offer.tileOrder = 2; break;  // "GBRG"
            default: offer.tileOrder = 3; break;          // "BGGR" and anything else
        }
    }
    for (const FixedMode& m : fixedModes()) {
        std::uint32_t rates = 0;
        for (std::uint32_t r = 0; r < kRateCount; ++r) {
            bool supported = false;
            if (vistrelIsVideoModeSupported(ctx, m.mode, r, &supported, false) == VistrelOk && supported)
                rates |= 1u << r;
        }
        if (rates) offer.fixed.push_back({&m, rates});
    }
    for (std::uint32_t c = 0; c < VISTREL_CUSTOM_MODE_COUNT; ++c) {
        CustomImageInfo info{};
        if (vistrelGetCustomImageInfo(ctx, c, &info) == VistrelOk && info.available && info.maxWidth &&
            info.maxHeight)
            offer.custom.push_back({c, info});
    }
    std::uint32_t mode = 0, rate = 0;
    if (vistrelGetVideoModeAndFrameRate(ctx, &mode, &rate) == VistrelOk) {
        offer.currentMode = mode;
        std::uint32_t custom = 0;
        CustomImageSettings s{};
        if (mode == VideoModeCustomImage && vistrelGetCustomImageSettings(ctx, &custom, &s) == VistrelOk &&
            custom < VISTREL_CUSTOM_MODE_COUNT)
            offer.currentCustom = static_cast<std::int32_t>(custom);
    }
    return offer;
}

std::string offerText(const CameraOffer& offer) {
    std::string text;
    for (const auto& m : offer.fixed) text += (text.empty() ? "" : ", ") + std::string(m.mode->name);
    for (const auto& c : offer.custom)
        text += (text.empty() ? "" : ", ") + std::string(kCustomPrefix) + std::to_string(c.mode) + " (up to " +
                std::to_string(c.info.maxWidth) + "x" + std::to_string(c.info.maxHeight) + ", sizes in steps of " +
                std::to_string(c.info.unitWidth) + "x" + std::to_string(c.info.unitHeight) + ", positions in steps of " +
                std::to_string(c.info.positionUnitWidth) + "x" + std::to_string(c.info.positionUnitHeight) + ")";
    return text.empty() ? "no mode" : text;
}

GstCaps* offerCaps(const CameraOffer& offer, const ModeSelection& selection, const RegionRequest& region) {
    GstCaps* caps = gst_caps_new_empty();
    // A region asks for Format 7.
    const bool fixedAllowed = selection.kind != ModeSelection::Kind::Custom && !regionAsked(selection, region);
    const bool customAllowed = selection.kind != ModeSelection::Kind::Fixed;
    auto fixedWanted = [&](const CameraOffer::Fixed& m) {
        return fixedAllowed && (selection.kind == ModeSelection::Kind::Any || selection.mode == m.mode->mode);
    };
    auto customWanted = [&](const CameraOffer::Custom& c) {
        return customAllowed && (selection.kind == ModeSelection::Kind::Any || selection.mode == c.mode);
    };
    for (const auto& c : offer.custom)
        if (customWanted(c) && isCurrentCustom(offer, c)) appendCustom(caps, offer, c, region, c.info.pixelFormats);
    for (const auto& m : offer.fixed)
        if (fixedWanted(m) && m.mode->mode == offer.currentMode) appendFixed(caps, offer, m);
    for (const auto& m : offer.fixed)
        if (fixedWanted(m) && m.mode->mode != offer.currentMode) appendFixed(caps, offer, m);
    for (const auto& c : offer.custom)
        if (customWanted(c) && !isCurrentCustom(offer, c)) appendCustom(caps, offer, c, region, 0);
    return caps;
}

std::optional<StreamChoice> chooseStream(const CameraOffer& offer, const ModeSelection& selection,
                                         const RegionRequest& region, const GstCaps* fixedCaps) {
    if (!fixedCaps || gst_caps_get_size(fixedCaps) == 0) return std::nullopt;
    const GstStructure* s = gst_caps_get_structure(fixedCaps, 0);
    int width = 0, height = 0, num = 0, den = 1;
    if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height) || width <= 0 ||
        height <= 0)
        return std::nullopt;
    const bool haveRate = gst_structure_get_fraction(s, "framerate", &num, &den);
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    if (selection.kind != ModeSelection::Kind::Custom && !regionAsked(selection, region)) {
        for (const auto& m : offer.fixed) {
            if (selection.kind == ModeSelection::Kind::Fixed && selection.mode != m.mode->mode) continue;
            if (m.mode->width != w || m.mode->height != h) continue;
            for (const CapsFormat& f : capsFormats()) {
                if (f.pixelFormat != m.mode->pixelFormat || !matchesFormat(s, f, offer.tileOrder)) continue;
                for (std::uint32_t r = kRateCount; r-- > 0;) {
                    int rn = 0, rd = 1;
                    frameRateFraction(r, rn, rd);
                    if ((m.rates >> r & 1u) && (!haveRate || gst_util_fraction_compare(rn, rd, num, den) == 0))
                        return StreamChoice{false, m.mode->mode, r, m.mode->pixelFormat, w, h, 0, 0, rn, rd, &f};
                }
            }
        }
    }
    if (selection.kind != ModeSelection::Kind::Fixed) {
        for (const auto& c : offer.custom) {
            if (selection.kind == ModeSelection::Kind::Custom && selection.mode != c.mode) continue;
            const CustomImageInfo& i = c.info;
            const std::uint32_t uw = std::max<std::uint32_t>(i.unitWidth, 1), uh = std::max<std::uint32_t>(i.unitHeight, 1);
            if (w % uw || h % uh || region.left + w > i.maxWidth || region.top + h > i.maxHeight) continue;
            if ((region.width && region.width != w) || (region.height && region.height != h)) continue;
            for (const CapsFormat& f : capsFormats())
                if ((i.pixelFormats & f.pixelFormat) && matchesFormat(s, f, offer.tileOrder))
                    return StreamChoice{true, c.mode, FrameRateCustom, f.pixelFormat, w, h, region.left, region.top, 0, 1, &f};
        }
    }
    return std::nullopt;
}

}  // namespace zyngst
