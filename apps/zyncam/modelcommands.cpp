#include "modelcommands.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include <zyn/vistrel.h>

#include "cli.h"
#include "core/lutentry.h"
#include "core/model/zyncamerafeatures.h"
#include "core/model/zyncameramodes.h"
#include "core/model/zyncameraspecialfeatures.h"
#include "core/zyncamera.h"
#include "core/zyncameracontext.h"

namespace {

// Any context kind outside 0..2 accepts every camera.
constexpr std::uint32_t kAnyCamera = 99;
constexpr const char* kRates[] = {"1.875", "3.75", "7.5", "15", "30", "60", "120", "240"};
constexpr std::size_t kMaxLutLine = 31;

bool number(const char* text, std::uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 0);
    if (!*text || *end || v > 0xFFFFFFFFul || text[0] == '-') return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// Lower case without spaces, so "White Balance" and "whitebalance" name the same property.
std::string folded(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '_' && c != '-')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const char* propertyName(std::uint32_t id) {
    if (const auto* r = ZYNCameraFeatures::findProperty(id)) return r->name;
    if (const auto* e = ZYNCameraSpecialFeatures::find(id)) return e->name;
    if (id == CameraPropertySoftwareWhiteBalance) return "Software White Balance";
    return nullptr;
}

bool parseProperty(const char* text, std::uint32_t& id) {
    if (number(text, id)) return propertyName(id) != nullptr;
    const std::string want = folded(text);
    for (std::uint32_t i = 0; i < VISTREL_PROPERTY_COUNT; ++i) {
        const char* name = propertyName(i);
        if (name && folded(name) == want) {
            id = i;
            return true;
        }
    }
    return false;
}

// A context bound to the camera with this serial number; null (with a message) when it cannot be.
std::unique_ptr<ZYNCameraContext> bind(std::uint32_t serial) {
    auto ctx = std::make_unique<ZYNCameraContext>(kAnyCamera);
    const VistrelResult r = vistrelInitializeFromSerialNumber(ctx.get(), serial);
    // A USB camera's speeds cannot be read: it is bound all the same and works at the speeds it has.
    if (r != VistrelOk && !(r == VistrelFailed && ctx->isInitialized())) {
        std::fprintf(stderr, "zyncam: camera %u could not be bound: %s\n", serial, cli::resultText(r).c_str());
        return nullptr;
    }
    return ctx;
}

int failed(const char* what, VistrelResult r) {
    return cli::failed(what, r);
}

// The names a PROPERTY may be, for messages.
std::string propertyNames() {
    std::string names;
    for (std::uint32_t i = 0; i < VISTREL_PROPERTY_COUNT; ++i)
        if (const char* name = propertyName(i)) names += (names.empty() ? "" : ", ") + folded(name);
    return names;
}

CLI::Validator propertyText() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::uint32_t id = 0;
            if (parseProperty(text.c_str(), id)) return {};
            return "'" + text + "' is no property; properties are 0 to " +
                   std::to_string(VISTREL_PROPERTY_COUNT - 1) + " or their names: " + propertyNames();
        },
        "", "");
}

int getProperty(std::uint32_t serial, const std::string& propertyText) {
    std::uint32_t id = 0;
    parseProperty(propertyText.c_str(), id);
    auto ctx = bind(serial);
    if (!ctx) return 1;
    bool present = false, onePushOffered = false, readOut = false, onOffOffered = false, autoOffered = false,
         manualOffered = false;
    std::uint32_t min = 0, max = 0, def = 0;
    VistrelResult r = vistrelQueryProperty(ctx.get(), id, &present, &onePushOffered, &readOut, &onOffOffered,
                                           &autoOffered, &manualOffered, &min, &max, &def);
    if (r != VistrelOk) return failed("property query", r);
    std::printf("property   %s (%u)\n", propertyName(id), id);
    if (!present) {
        std::printf("present    no\n");
        return 0;
    }
    const bool special = ZYNCameraSpecialFeatures::IsSpecialFeature(id);
    if (special)
        std::printf("range      %d .. %d\n", static_cast<std::int32_t>(min), static_cast<std::int32_t>(max));
    else
        std::printf("range      %u .. %u\n", min, max);
    std::printf("offers    %s%s%s%s\n", manualOffered ? " manual" : "", autoOffered ? " auto" : "",
                onOffOffered ? " on/off" : "", onePushOffered ? " one-push" : "");
    bool onePush = false, onOff = false, autoMode = false;
    std::uint32_t a = 0, b = 0;
    r = vistrelGetProperty(ctx.get(), id, &onePush, &onOff, &autoMode, &a, &b);
    if (r != VistrelOk) return failed("property read", r);
    if (id == CameraPropertyWhiteBalance || id == CameraPropertySoftwareWhiteBalance)
        std::printf("value      %u %u\n", a, b);
    else if (special)
        std::printf("value      %d\n", static_cast<std::int32_t>(a));
    else
        std::printf("value      %u\n", a);
    std::printf("mode       %s%s%s\n", autoMode ? "auto" : "manual", onOff ? ", on" : ", off",
                onePush ? ", one-push running" : "");
    bool hasAbs = false;
    float absMin = 0, absMax = 0, value = 0;
    const char* unit = nullptr;
    const char* abbrev = nullptr;
    r = vistrelQueryPropertyAbs(ctx.get(), id, &hasAbs, &absMin, &absMax, &unit, &abbrev);
    if (r != VistrelOk || !hasAbs) {
        std::printf("absolute   none\n");
        return 0;
    }
    r = vistrelGetPropertyAbs(ctx.get(), id, &value);
    if (r != VistrelOk) return failed("absolute value read", r);
    const char* u = abbrev && *abbrev ? abbrev : "";
    std::printf("absolute   %g %s (%g .. %g %s%s%s)\n", value, u, absMin, absMax, u,
                unit && *unit ? ", " : "", unit ? unit : "");
    return 0;
}

struct SetArguments {
    std::string serial, property;
    std::vector<std::string> values;  // VALUE [VALUE_B], or "auto"
    std::optional<float> absolute;
};

int setProperty(const SetArguments& args) {
    std::uint32_t id = 0;
    parseProperty(args.property.c_str(), id);
    const bool absolute = args.absolute.has_value();
    const bool automatic = args.values.size() == 1 && args.values[0] == "auto";
    const float value = args.absolute.value_or(0.0F);
    std::uint32_t a = 0, b = 0;
    if (absolute && !args.values.empty()) {
        std::fprintf(stderr, "zyncam set: --abs takes the place of VALUE; give one or the other\n");
        return 2;
    }
    if (!absolute && args.values.empty()) {
        std::fprintf(stderr, "zyncam set: VALUE is required (a number, two for white balance, auto, or --abs VALUE)\n");
        return 2;
    }
    if (!automatic) {
        for (std::size_t k = 0; k < args.values.size(); ++k) {
            std::uint32_t& out = k == 0 ? a : b;
            if (!number(args.values[k].c_str(), out)) {
                std::fprintf(stderr, "zyncam set: %s: '%s' is not a value: a whole number from 0 to 4294967295, or auto\n",
                             k == 0 ? "VALUE" : "VALUE_B", args.values[k].c_str());
                return 2;
            }
        }
    }
    auto ctx = bind(cli::toNumber32(args.serial));
    if (!ctx) return 1;
    if (absolute) {
        const VistrelResult r = vistrelSetPropertyAbs(ctx.get(), id, value, false);
        if (r == VistrelInvalidArgument) {
            bool hasAbs = false;
            float absMin = 0, absMax = 0;
            const char* unit = nullptr;
            const char* abbrev = nullptr;
            if (vistrelQueryPropertyAbs(ctx.get(), id, &hasAbs, &absMin, &absMax, &unit, &abbrev) == VistrelOk &&
                hasAbs) {
                const char* u = abbrev && *abbrev ? abbrev : "";
                std::fprintf(stderr, "zyncam set: --abs: %g %s is outside %s's range, %g to %g %s\n", value, u,
                             propertyName(id), absMin, absMax, u);
                return 1;
            }
        }
        if (r != VistrelOk) return failed("absolute value write", r);
        std::printf("%s := %g\n", propertyName(id), value);
        return 0;
    }
    // The switches the camera has now stay as they are; auto keeps the current values.
    bool onePush = false, onOff = true, autoMode = false;
    std::uint32_t curA = 0, curB = 0;
    if (vistrelGetProperty(ctx.get(), id, &onePush, &onOff, &autoMode, &curA, &curB) != VistrelOk)
        onOff = true;
    if (automatic) {
        a = curA;
        b = curB;
    } else if (args.values.size() == 1) {
        b = curB;
    }
    const VistrelResult r = vistrelSetProperty(ctx.get(), id, false, onOff, automatic, a, b, false);
    if (r != VistrelOk) return failed("property write", r);
    if (automatic)
        std::printf("%s := auto\n", propertyName(id));
    else if (id == CameraPropertyWhiteBalance || id == CameraPropertySoftwareWhiteBalance)
        std::printf("%s := %u %u\n", propertyName(id), a, b);
    else
        std::printf("%s := %u\n", propertyName(id), a);
    return 0;
}

bool parseMode(const char* text, std::uint32_t& mode) {
    if (number(text, mode)) return ZYNCameraModes::findMode(mode) != nullptr;
    const std::string want = folded(text);
    for (const auto* m = zyn::modes::kModeTable; m->id != ZYNCameraModes::kEndOfTable; ++m) {
        if (folded(m->name) == want) {
            mode = m->id;
            return true;
        }
    }
    return false;
}

// A rate in frames per second as the mode list shows it, or "current".
bool parseRate(const char* text, std::uint32_t& rate) {
    if (std::strcmp(text, "current") == 0) {
        rate = FrameRateCurrent;
        return true;
    }
    for (std::uint32_t r = 0; r < 8; ++r) {
        if (std::strcmp(text, kRates[r]) == 0) {
            rate = r;
            return true;
        }
    }
    return false;
}

int showMode(ZYNCameraContext* ctx) {
    std::uint32_t mode = 0, rate = 0;
    const VistrelResult r = vistrelGetVideoModeAndFrameRate(ctx, &mode, &rate);
    if (r == VistrelUnknownMode)
        std::printf("current    a mode the tables do not describe\n");
    else if (r != VistrelOk)
        return failed("video mode read", r);
    const ZYNCameraModes& modes = ctx->boundCamera()->modes();
    if (r == VistrelOk && mode == VideoModeCustomImage) {
        std::uint32_t custom = 0;
        CustomImageSettings s{};
        if (vistrelGetCustomImageSettings(ctx, &custom, &s) == VistrelOk)
            std::printf("current    custom image mode %u: %u x %u at (%u, %u), %s, %u bytes per packet\n",
                        custom, s.width, s.height, s.left, s.top,
                        ZYNCameraFormat7::pixelFormatName(s.pixelFormat), s.bytesPerPacket);
        else
            std::printf("current    custom image\n");
    } else if (r == VistrelOk) {
        std::printf("current    %s (%u) at %s fps (rate index %u)\n", ZYNCameraModes::findMode(mode)->name, mode,
                    rate < 8 ? kRates[rate] : "?", rate);
    }
    if (r == VistrelOk)
        std::printf("image      %u x %u, %u bytes per frame\n", modes.getImageWidth(), modes.getImageHeight(),
                    modes.getImageSize());
    std::printf("offered (fitting the bus):\n");
    for (const auto* m = zyn::modes::kModeTable; m->id != ZYNCameraModes::kEndOfTable; ++m) {
        std::string rates;
        for (std::uint32_t k = 0; k < 8; ++k) {
            bool supported = false;
            if (vistrelIsVideoModeSupported(ctx, m->id, k, &supported, true) == VistrelOk && supported)
                rates += std::string(" ") + kRates[k];
        }
        if (!rates.empty()) std::printf("  %u  %-30s%s\n", m->id, m->name, rates.c_str());
    }
    for (std::uint32_t n = 0; n < VISTREL_CUSTOM_MODE_COUNT; ++n) {
        CustomImageInfo info{};
        if (vistrelGetCustomImageInfo(ctx, n, &info) == VistrelOk && info.available)
            std::printf("  custom image mode %u: up to %u x %u\n", n, info.maxWidth, info.maxHeight);
    }
    return 0;
}

struct ModeArguments {
    std::string serial, mode, rate;
};

int mode(const ModeArguments& args) {
    std::uint32_t m = 0, rate = 0;
    const bool setting = !args.mode.empty();
    if (setting && !parseMode(args.mode.c_str(), m)) {
        std::fprintf(stderr, "zyncam mode: MODE: '%s' is no fixed video mode: give its number or its name as "
                             "'zyncam mode SERIAL' lists them\n", args.mode.c_str());
        return 2;
    }
    if (setting && !parseRate(args.rate.c_str(), rate)) {
        std::fprintf(stderr, "zyncam mode: RATE: '%s' is no frame rate: rates are frames per second (1.875, "
                             "3.75, 7.5, 15, 30, 60, 120, 240) or current\n", args.rate.c_str());
        return 2;
    }
    auto ctx = bind(cli::toNumber32(args.serial));
    if (!ctx) return 1;
    if (!setting) return showMode(ctx.get());
    const VistrelResult r = vistrelSetVideoModeAndFrameRate(ctx.get(), m, rate);
    if (r != VistrelOk) return failed("video mode write", r);
    const auto& modes = ctx->boundCamera()->modes();
    std::printf("%s := %s fps\n", ZYNCameraModes::findMode(m)->name, kRates[modes.getCurrentRate()]);
    return 0;
}

struct LutShape {
    std::uint32_t channels = 0, bits = 0, entries = 0;
};

bool lutShape(ZYNCameraContext* ctx, LutShape& s) {
    bool present = false, on = false;
    const VistrelResult r = vistrelQueryLookUpTable(ctx, &present, &s.channels, &on, &s.bits, &s.entries);
    if (r != VistrelOk) return failed("look-up table query", r), false;
    if (!present) {
        std::fprintf(stderr, "zyncam: the camera has no look-up table\n");
        return false;
    }
    if (s.channels == 0) s.channels = 1;
    return true;
}

int lutGet(ZYNCameraContext* ctx, std::uint32_t channel, const char* file) {
    LutShape s;
    if (!lutShape(ctx, s)) return 1;
    std::vector<std::uint32_t> values(s.entries);
    const VistrelResult r = vistrelGetLookUpTableChannel(ctx, channel, values.data());
    if (r != VistrelOk) return failed("look-up table read", r);
    std::ofstream f;
    const bool toStdout = std::strcmp(file, "-") == 0;
    if (!toStdout) f.open(file);
    std::ostream& out = toStdout ? std::cout : f;
    if (!out) {
        std::fprintf(stderr, "zyncam: the requested text file ('%s') could not be created\n", file);
        return 1;
    }
    for (std::uint32_t i = 0; i < s.entries; ++i) out << i << ',' << values[i] << '\n';
    out.flush();
    if (!out || (!toStdout && (f.close(), !f))) {
        std::fprintf(stderr, "zyncam: the text file ('%s') could not be written: %s\n", file,
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

// The page's load rules: lines "input,output", inputs 0..N-1 in order, outputs below 2^bits.
int lutSet(ZYNCameraContext* ctx, std::uint32_t channel, const char* file) {
    LutShape s;
    if (!lutShape(ctx, s)) return 1;
    std::ifstream f;
    const bool fromStdin = std::strcmp(file, "-") == 0;
    if (!fromStdin) f.open(file);
    std::istream& in = fromStdin ? std::cin : f;
    if (!in) {
        std::fprintf(stderr, "zyncam: the requested text file ('%s') could not be found\n", file);
        return 1;
    }
    const double levels = std::ldexp(1.0, static_cast<int>(s.bits));
    std::vector<std::uint32_t> values;
    for (std::string line; std::getline(in, line);) {
        // The page reads at most 31 characters of a line.
        if (line.size() > kMaxLutLine) line.resize(kMaxLutLine);
        const std::optional<LutEntry> e = parseLutEntry(line);
        if (!e) continue;
        const auto k = static_cast<std::uint32_t>(values.size());
        if (e->input != k || e->input >= s.entries) {
            std::fprintf(stderr, "zyncam: invalid entry at line %u ('%s'): inputs run from 0 to %u in order\n",
                         k, line.c_str(), s.entries ? s.entries - 1 : 0);
            return 1;
        }
        if (e->output < 0 || static_cast<double>(e->output) >= levels) {
            std::fprintf(stderr, "zyncam: invalid entry at line %u ('%s'): outputs run from 0 to %.0f\n", k,
                         line.c_str(), levels - 1);
            return 1;
        }
        values.push_back(static_cast<std::uint32_t>(e->output));
    }
    if (values.size() != s.entries) {
        std::fprintf(stderr, "zyncam: the file had %zu of the %u required entries\n", values.size(),
                     s.entries);
        return 1;
    }
    const VistrelResult r = vistrelSetLookUpTableChannel(ctx, channel, values.data());
    if (r != VistrelOk) return failed("look-up table write", r);
    std::printf("channel %u := %u entries\n", channel, s.entries);
    return 0;
}

struct LutArguments {
    std::string serial, channel, file;
};

}  // namespace

void addModelCommands(CLI::App& app) {
    const char* const properties =
        "PROPERTY is a number (0 to 25) or a name as on the General Settings page, case and spaces ignored\n"
        "(brightness, shutter, \"white balance\", gain, ...). SERIAL is the camera's serial number.\n";
    CLI::App* get = app.add_subcommand(
        "get", "Reads a camera property.\n"
               "Through the SDK: its range, what it offers, its value(s), auto/manual state and, when the\n"
               "camera has one, its absolute value in physical units.");
    auto g = std::make_shared<std::pair<std::string, std::string>>();
    cli::addSerial(*get, g->first);
    get->add_option("PROPERTY", g->second, "the property's number or name")->required()->check(propertyText());
    get->footer(std::string(properties) + "\nExample:\n  zyncam get 7100001 shutter");
    cli::onRun(*get, [g] { return getProperty(cli::toNumber32(g->first), g->second); });

    CLI::App* set = app.add_subcommand(
        "set", "Writes a camera property.\n"
               "An integer value (white balance takes two), auto mode, or with --abs an absolute value in\n"
               "the unit 'zyncam get' shows for it (shutter: milliseconds, gain: dB).");
    auto s = std::make_shared<SetArguments>();
    cli::addSerial(*set, s->serial);
    set->add_option("PROPERTY", s->property, "the property's number or name")->required()->check(propertyText());
    set->add_option("VALUE", s->values, "the value, then white balance's second value; or auto")->expected(0, 2);
    set->add_option("--abs", s->absolute, "an absolute value in the property's unit instead of VALUE");
    set->footer(std::string(properties) +
                "\nExamples:\n  zyncam set 7100001 brightness 300\n  zyncam set 7100001 \"white balance\" 500 600\n"
                "  zyncam set 7100001 gain auto\n  zyncam set 7100001 shutter --abs 20      # 20 ms");
    cli::onRun(*set, [s] { return setProperty(*s); });

    CLI::App* mode = app.add_subcommand(
        "mode", "Shows or sets the video mode and frame rate.\n"
                "Without MODE and RATE: shows the current video mode and frame rate and lists the fixed\n"
                "modes and rates the camera offers. With them: sets the camera to that mode and rate.");
    auto m = std::make_shared<ModeArguments>();
    cli::addSerial(*mode, m->serial);
    CLI::Option* modeOption = mode->add_option("MODE", m->mode, "a fixed video mode, by number or name");
    CLI::Option* rateOption =
        mode->add_option("RATE", m->rate, "its frame rate in frames per second (1.875 to 240), or current");
    modeOption->needs(rateOption);
    mode->footer("MODE and RATE as the list shows them; a name with spaces goes in quotes.\n\nExamples:\n"
                 "  zyncam mode 7200001\n  zyncam mode 7200001 \"640 x 480 Y16\" 15");
    cli::onRun(*mode, [m] { return ::mode(*m); });

    CLI::App* lut = app.add_subcommand(
        "lut", "Saves or loads a look-up table channel.\n"
               "As a text file of one \"input,output\" entry a line, as the Look Up Table page saves them.\n"
               "FILE - is standard output or input.");
    lut->require_subcommand(1);
    for (const bool reading : {true, false}) {
        CLI::App* sub = lut->add_subcommand(reading ? "get" : "set", reading ? "Saves a channel into FILE."
                                                                             : "Loads FILE into a channel.");
        auto l = std::make_shared<LutArguments>();
        cli::addSerial(*sub, l->serial);
        sub->add_option("CHANNEL", l->channel, "the channel, 0 first")->required()->type_name("NUMBER")->check(cli::number32("a channel"));
        sub->add_option("FILE", l->file, "the text file, or - for standard " + std::string(reading ? "output" : "input"))
            ->required();
        cli::onRun(*sub, [l, reading] {
            auto ctx = bind(cli::toNumber32(l->serial));
            if (!ctx) return 1;
            const std::uint32_t channel = cli::toNumber32(l->channel);
            return reading ? lutGet(ctx.get(), channel, l->file.c_str()) : lutSet(ctx.get(), channel, l->file.c_str());
        });
    }
    lut->footer("Examples:\n  zyncam lut get 7100001 0 -\n  zyncam lut set 7100001 0 gamma.txt");
}
