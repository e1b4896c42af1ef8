/*
 * Declares the get, set, mode and lut commands and carries them out on a camera. addModelCommands
 * binds the options of a command to a shared argument object; when the command runs, its handler
 * turns the text into numbers, binds a context by serial number, asks the camera what it offers
 * and then reads or writes. The same folded-name lookups serve validators, handlers and messages,
 * so what a message lists is also what the parser accepts. Usage mistakes found here return 2,
 * mostly before the camera is touched, and requests the camera cannot meet return 1.
 */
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
// The position is the rate's index in the SDK calls: kRates[3] is "15". parseRate, showMode and
// mode all depend on this order, and the loops over rates count to 8, the length of this table.
constexpr const char* kRates[] = {"1.875", "3.75", "7.5", "15", "30", "60", "120", "240"};
constexpr std::size_t kMaxLutLine = 31;

// Base 0 lets the prefix choose the notation: "31" and "0x1F" both give 31, and "010" gives 8. The
// whole text has to be a number, so "12x" fails. On failure out keeps its old value.
bool number(const char* text, std::uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 0);
    // strtoul accepts a minus sign and wraps the value round instead of failing, hence the test of
    // the first character. The empty text needs its own test too, because for it end already
    // points at the terminator.
    if (!*text || *end || v > 0xFFFFFFFFul || text[0] == '-') return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// Lower case without spaces, so "White Balance" and "whitebalance" name the same property.
std::string folded(std::string_view s) {
    // Underscores and hyphens go as well, so "one-push", "One_Push" and "onepush" are equal. The
    // cast to unsigned char is needed because tolower is undefined for negative char values other
    // than EOF.
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '_' && c != '-')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Looks in the ordinary features, then the special ones, then the one property that has its name
// here. Null means that the number names no property; parseProperty and propertyNumbers use that
// as their test of validity.
const char* propertyName(std::uint32_t id) {
    if (const auto* r = ZYNCameraFeatures::findProperty(id)) return r->name;
    if (const auto* e = ZYNCameraSpecialFeatures::find(id)) return e->name;
    if (id == CameraPropertySoftwareWhiteBalance) return "Software White Balance";
    return nullptr;
}

// Text that reads as a number is taken as one and never tried as a name. In that case id is
// written even when the answer is false, so callers may use it only after true. Names are compared
// folded, and the lowest number wins if two are equal.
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
        cli::cannotBind(serial, r);
        // cannotBind has been given the reason by now, so callers just return 1 on null.
        return nullptr;
    }
    return ctx;
}

// A mode's IIDC name: "Format 0 Mode 5".
std::string iidcName(std::uint32_t format, std::uint32_t mode) {
    return "Format " + std::to_string(format) + " Mode " + std::to_string(mode);
}

// The handlers return this value as their exit status, so it has to stay nonzero for an error.
int failed(const char* what, VistrelResult r) {
    return cli::failed(what, r);
}

// The names a PROPERTY may be, for messages.
std::string propertyNames() {
    // The names are listed folded, such as "whitebalance", so that they can be typed on a command
    // line without quotes.
    std::string names;
    for (std::uint32_t i = 0; i < VISTREL_PROPERTY_COUNT; ++i)
        if (const char* name = propertyName(i)) names += (names.empty() ? "" : ", ") + folded(name);
    return names;
}

// The property numbers that name a property, as ranges for the help ("0 to 13, 15 to 25").
std::string propertyNumbers() {
    std::string out;
    for (std::uint32_t i = 0; i < VISTREL_PROPERTY_COUNT;) {
        if (!propertyName(i)) {
            ++i;
            continue;
        }
        // last runs to the end of the unbroken stretch that starts at i. With names at 0, 1, 2 and
        // 4, the first stretch gives "0 to 2", 3 is skipped, and 4 stands alone without a "to".
        std::uint32_t last = i;
        while (last + 1 < VISTREL_PROPERTY_COUNT && propertyName(last + 1)) ++last;
        out += (out.empty() ? "" : ", ") + std::to_string(i) + (last > i ? " to " + std::to_string(last) : "");
        i = last + 1;
    }
    return out;
}

// CLI11 takes an empty string as acceptance and anything else as the error message. The text
// itself is left as typed, so getProperty and setProperty parse it again, and may ignore the
// result because it passed here.
CLI::Validator propertyText() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::uint32_t id = 0;
            if (parseProperty(text.c_str(), id)) return {};
            return "'" + text + "' is no property; properties are " + propertyNumbers() +
                   " or their names: " + propertyNames();
        },
        "", "");
}

// The unit's name as a reader expects it: the camera core keeps the names its tables were given,
// one of them misspelt and one that does not go with its abbreviation (trigger delays are seconds).
std::string unitWord(const char* abbreviation, const char* name) {
    // Either pointer may be null, and a std::string must not be built from null, so both become
    // empty text first.
    const std::string a = abbreviation ? abbreviation : "";
    const std::string n = name ? name : "";
    // This goes before the test of the name, so the abbreviation decides whatever name came with
    // it.
    if (a == "s") return "Seconds";
    if (n == "Celcius") return "Celsius";
    return n;
}

// Receives the answer of vistrelQueryProperty. min and max are raw 32-bit words: for a special
// feature they have to be read as signed, which the users of this struct do by casting.
struct PropertyQuery {
    bool present = false, onePush = false, readOut = false, onOff = false, autoMode = false, manual = false;
    std::uint32_t min = 0, max = 0, def = 0;
};

// get shows these words as what the property offers, and set uses them when it refuses a request,
// so both commands name the same abilities in the same order.
std::vector<std::string> offers(const PropertyQuery& q) {
    std::vector<std::string> out;
    if (q.manual) out.emplace_back("manual");
    if (q.autoMode) out.emplace_back("auto");
    if (q.onOff) out.emplace_back("on/off");
    if (q.onePush) out.emplace_back("one-push");
    if (q.readOut) out.emplace_back("read-out");
    return out;
}

std::string joined(const std::vector<std::string>& words, const char* between = " ") {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
    return out;
}

// The numbers of the set bits of a mask (bit n stands for n), as the trigger query gives sources
// and modes.
std::vector<std::uint32_t> bitNumbers(std::uint32_t mask, std::uint32_t count) {
    // Mask 0xB with count 4 gives 0, 1 and 3. Bits from count upwards are ignored, and count may
    // not exceed 32, or the shift would be undefined.
    std::vector<std::uint32_t> out;
    for (std::uint32_t n = 0; n < count; ++n)
        if (mask & (1u << n)) out.push_back(n);
    return out;
}

std::string numbersText(const std::vector<std::uint32_t>& numbers) {
    std::string out;
    for (std::uint32_t n : numbers) out += (out.empty() ? "" : " ") + std::to_string(n);
    return out.empty() ? "none" : out;
}

// The trigger has an inquiry of its own (sources and modes, not a range of values).
int getTrigger(ZYNCameraContext* ctx, std::uint32_t serial, std::uint32_t id) {
    // Two calls are needed: the query tells what the trigger can do, and the later read tells how
    // it is set now. The read is skipped when there is no trigger.
    bool present = false, readOut = false, onOff = false, polarity = false, valueRead = false, software = false;
    std::uint32_t sources = 0, modes = 0;
    VistrelResult r = vistrelQueryTrigger(ctx, &present, &readOut, &onOff, &polarity, &valueRead, &sources,
                                          &software, &modes);
    if (r != VistrelOk) return failed("trigger query", r);
    std::vector<std::string> offered;
    if (onOff) offered.emplace_back("on/off");
    if (polarity) offered.emplace_back("polarity");
    if (valueRead) offered.emplace_back("input-read");
    if (software) offered.emplace_back("software-trigger");
    if (readOut) offered.emplace_back("read-out");
    cli::Json j{{"serial", serial}, {"property", propertyName(id)}, {"id", id}, {"present", present}};
    // A camera without a trigger is a valid answer and not an error, so both output forms return
    // 0.
    if (!present) {
        if (cli::json()) return cli::printJson(j), 0;
        std::printf("property   %s (%u)\npresent    no\n", propertyName(id), id);
        return 0;
    }
    bool on = false;
    std::uint32_t pol = 0, source = 0, input = 0, mode = 0, parameter = 0;
    r = vistrelGetTrigger(ctx, &on, &pol, &source, &input, &mode, &parameter);
    if (r != VistrelOk) return failed("trigger read", r);
    // Sources are looked for in bits 0 to 3 and modes in bits 0 to 15; setTrigger uses the same
    // limit for modes.
    const std::vector<std::uint32_t> sourceList = bitNumbers(sources, 4), modeList = bitNumbers(modes, 16);
    if (cli::json()) {
        j["offers"] = offered;
        j["sources"] = sourceList;
        j["modes"] = modeList;
        j["on"] = on;
        j["polarity"] = pol ? "high" : "low";
        j["source"] = source;
        j["mode"] = mode;
        j["parameter"] = parameter;
        j["input"] = input;
        cli::printJson(j);
        return 0;
    }
    std::printf("property   %s (%u)\n", propertyName(id), id);
    std::printf("offers     %s\n", offered.empty() ? "nothing" : joined(offered).c_str());
    std::printf("sources    %s\n", numbersText(sourceList).c_str());
    std::printf("modes      %s\n", numbersText(modeList).c_str());
    std::printf("state      %s, mode %u, parameter %u, source %u, active %s\n", on ? "on" : "off", mode, parameter,
                source, pol ? "high" : "low");
    std::printf("input      %u\n", input);
    return 0;
}

// Works in stages: bind, ask what the property offers, read its value and switches, then try for
// an absolute value. The trigger branches off after binding, as it needs a context but has no
// range. Output starts after the last camera call, so a failed read leaves no half-printed answer.
int getProperty(std::uint32_t serial, const std::string& propertyText) {
    std::uint32_t id = 0;
    parseProperty(propertyText.c_str(), id);
    auto ctx = bind(serial);
    if (!ctx) return 1;
    if (id == CameraPropertyTriggerMode) return getTrigger(ctx.get(), serial, id);
    PropertyQuery q;
    VistrelResult r = vistrelQueryProperty(ctx.get(), id, &q.present, &q.onePush, &q.readOut, &q.onOff,
                                           &q.autoMode, &q.manual, &q.min, &q.max, &q.def);
    if (r != VistrelOk) return failed("property query", r);
    cli::Json j{{"serial", serial}, {"property", propertyName(id)}, {"id", id}, {"present", q.present}};
    // An absent property is reported and returns 0, without trying to read a value that is not
    // there.
    if (!q.present) {
        if (cli::json()) return cli::printJson(j), 0;
        std::printf("property   %s (%u)\npresent    no\n", propertyName(id), id);
        return 0;
    }
    // Special features carry signed numbers in unsigned words: 0xFFFFFFFB has to be shown as -5,
    // not 4294967291. This flag picks the cast for the range and the value.
    const bool special = ZYNCameraSpecialFeatures::IsSpecialFeature(id);
    // Both kinds of white balance use a and b; for other properties b is not shown.
    const bool pair = id == CameraPropertyWhiteBalance || id == CameraPropertySoftwareWhiteBalance;
    bool onePush = false, onOff = false, autoMode = false;
    std::uint32_t a = 0, b = 0;
    r = vistrelGetProperty(ctx.get(), id, &onePush, &onOff, &autoMode, &a, &b);
    if (r != VistrelOk) return failed("property read", r);
    bool hasAbs = false;
    float absMin = 0, absMax = 0, value = 0;
    const char* unit = nullptr;
    const char* abbrev = nullptr;
    r = vistrelQueryPropertyAbs(ctx.get(), id, &hasAbs, &absMin, &absMax, &unit, &abbrev);
    // A failed query counts as having no absolute value, so the register value is still shown.
    // Once the camera has said that it has one, a failure to read it is an error.
    hasAbs = r == VistrelOk && hasAbs;
    if (hasAbs && (r = vistrelGetPropertyAbs(ctx.get(), id, &value)) != VistrelOk)
        return failed("absolute value read", r);
    const std::string u = abbrev ? abbrev : "", word = unitWord(abbrev, unit);
    if (cli::json()) {
        if (special)
            j["range"] = {{"min", static_cast<std::int32_t>(q.min)}, {"max", static_cast<std::int32_t>(q.max)}};
        else
            j["range"] = {{"min", q.min}, {"max", q.max}};
        j["offers"] = offers(q);
        if (pair)
            j["value"] = {a, b};
        else if (special)
            j["value"] = static_cast<std::int32_t>(a);
        else
            j["value"] = a;
        j["auto"] = autoMode;
        j["on"] = onOff;
        j["onePushRunning"] = onePush;
        // The key is present either way, with an empty Json when there is no absolute value, so a
        // reader need not test for the key.
        j["absolute"] = hasAbs ? cli::Json{{"value", value}, {"min", absMin}, {"max", absMax}, {"unit", u},
                                           {"unitName", word}}
                               : cli::Json();
        cli::printJson(j);
        return 0;
    }
    std::printf("property   %s (%u)\n", propertyName(id), id);
    if (special)
        std::printf("range      %d .. %d\n", static_cast<std::int32_t>(q.min), static_cast<std::int32_t>(q.max));
    else
        std::printf("range      %u .. %u\n", q.min, q.max);
    const std::vector<std::string> offered = offers(q);
    std::printf("offers     %s\n", offered.empty() ? "nothing" : joined(offered).c_str());
    if (pair)
        std::printf("value      %u %u\n", a, b);
    else if (special)
        std::printf("value      %d\n", static_cast<std::int32_t>(a));
    else
        std::printf("value      %u\n", a);
    std::printf("mode       %s%s%s\n", autoMode ? "auto" : "manual", onOff ? ", on" : ", off",
                onePush ? ", one-push running" : "");
    if (!hasAbs) {
        std::printf("absolute   none\n");
        return 0;
    }
    // The space belongs to the unit, so a property without one leaves no gap. Value 20, range 0.1
    // to 50, "ms" and "Milliseconds" print as "20 ms (0.1 .. 50 ms, Milliseconds)".
    const std::string spaced = u.empty() ? "" : " " + u;
    std::printf("absolute   %g%s (%g .. %g%s%s%s)\n", value, spaced.c_str(), absMin, absMax, spaced.c_str(),
                word.empty() ? "" : ", ", word.c_str());
    return 0;
}

struct SetArguments {
    std::string serial, property;
    std::vector<std::string> values;  // VALUE [VALUE_B], or one of the mode words
    // Optional, because 0 is a value one may ask for: --abs 0 has to differ from no --abs.
    std::optional<float> absolute;
};

// The words VALUE may be instead of a number.
enum class Switch { None, On, Off, Auto, Manual, OnePush };

// None says that the text is not a mode word. It may still be a number or nonsense, which
// setProperty finds out next.
Switch switchWord(const std::string& text) {
    const std::string w = folded(text);
    if (w == "on") return Switch::On;
    if (w == "off") return Switch::Off;
    if (w == "auto") return Switch::Auto;
    if (w == "manual") return Switch::Manual;
    if (w == "onepush") return Switch::OnePush;
    return Switch::None;
}

const char* switchText(Switch s) {
    switch (s) {
        case Switch::On:
            return "on";
        case Switch::Off:
            return "off";
        case Switch::Auto:
            return "auto";
        case Switch::Manual:
            return "manual";
        case Switch::OnePush:
            return "one-push";
        default:
            return "";
    }
}

// Tries the write first and uses the range from the query to explain a refusal; the range is not
// checked here beforehand.
int setAbsolute(ZYNCameraContext* ctx, std::uint32_t id, float value) {
    bool hasAbs = false;
    float absMin = 0, absMax = 0;
    const char* unit = nullptr;
    const char* abbrev = nullptr;
    // A failed query does not stop the write. It merely leaves the messages without a unit and a
    // refusal without the range.
    const bool queried = vistrelQueryPropertyAbs(ctx, id, &hasAbs, &absMin, &absMax, &unit, &abbrev) == VistrelOk;
    const char* u = queried && abbrev ? abbrev : "";
    const VistrelResult r = vistrelSetPropertyAbs(ctx, id, value, false);
    // Of the failures, these two are explained by the missing absolute value or the range. Others,
    // or a refusal with no range known, go to the general message below.
    if ((r == VistrelInvalidArgument || r == VistrelNotSupported) && queried) {
        if (!hasAbs)
            std::fprintf(stderr, "zyncam set: --abs: %s has no absolute value on this camera\n", propertyName(id));
        else
            std::fprintf(stderr, "zyncam set: --abs: %g %s is outside %s's range, %g to %g %s\n", value, u,
                         propertyName(id), absMin, absMax, u);
        return 1;
    }
    if (r != VistrelOk) return failed("absolute value write", r);
    if (cli::json()) {
        cli::printJson({{"property", propertyName(id)}, {"id", id}, {"absolute", value}});
        return 0;
    }
    // In its unit, so that it does not read as a register value.
    std::printf("%s := %g%s%s\n", propertyName(id), value, *u ? " " : "", u);
    return 0;
}

// on/off, a mode number, or a number as the trigger's mode.
int setTrigger(ZYNCameraContext* ctx, std::uint32_t id, Switch word, const std::vector<std::uint32_t>& numbers) {
    // Writes the trigger as a whole: the current state is read, the fields the command names are
    // changed, and everything goes back in one call. Polarity and source cannot be changed here
    // and return as they were read.
    bool present = false, readOut = false, onOff = false, polarity = false, valueRead = false, software = false;
    std::uint32_t sources = 0, modes = 0;
    VistrelResult r = vistrelQueryTrigger(ctx, &present, &readOut, &onOff, &polarity, &valueRead, &sources,
                                          &software, &modes);
    if (r != VistrelOk) return failed("trigger query", r);
    if (!present) {
        std::fprintf(stderr, "zyncam set: the camera has no trigger\n");
        return 1;
    }
    bool on = false;
    std::uint32_t pol = 0, source = 0, input = 0, mode = 0, parameter = 0;
    if ((r = vistrelGetTrigger(ctx, &on, &pol, &source, &input, &mode, &parameter)) != VistrelOk)
        return failed("trigger read", r);
    // Switching on or off keeps the mode and parameter that were read.
    if (word == Switch::On || word == Switch::Off) {
        if (!onOff) {
            std::fprintf(stderr, "zyncam set: %s cannot be switched on or off on this camera\n", propertyName(id));
            return 1;
        }
        on = word == Switch::On;
    } else if (word != Switch::None || numbers.empty()) {
        // Reached by auto, manual and one-push, which are mode words but mean nothing for a
        // trigger.
        std::fprintf(stderr, "zyncam set: %s takes on, off or a trigger mode (%s)\n", propertyName(id),
                     numbersText(bitNumbers(modes, 16)).c_str());
        return 2;
    } else {
        // The comparison with 15 has to come first, since shifting by 32 or more is undefined.
        // With modes 0x4001 the camera offers 0 and 14: 14 tests bit 0x4000 and passes, 1 is
        // refused.
        if (numbers[0] > 15 || !(modes & (1u << numbers[0]))) {
            std::fprintf(stderr, "zyncam set: VALUE: %u is no trigger mode of this camera; it offers %s\n", numbers[0],
                         numbersText(bitNumbers(modes, 16)).c_str());
            return 1;
        }
        // Choosing a mode leaves the on/off state alone, unlike setProperty, where giving a value
        // switches the feature on. Without a second number the old parameter stays.
        mode = numbers[0];
        if (numbers.size() > 1) parameter = numbers[1];
    }
    if ((r = vistrelSetTrigger(ctx, on, pol, source, mode, parameter, false)) != VistrelOk)
        return failed("trigger write", r);
    if (cli::json()) {
        cli::printJson({{"property", propertyName(id)}, {"id", id}, {"on", on}, {"mode", mode}, {"parameter", parameter}});
        return 0;
    }
    std::printf("%s := %s, mode %u, parameter %u\n", propertyName(id), on ? "on" : "off", mode, parameter);
    return 0;
}

// Checks what can be judged without a camera first, so that these mistakes return 2 before
// anything is bound. It then branches to setAbsolute or setTrigger, or reads the property's state,
// changes the parts the command names and writes the whole back.
int setProperty(const SetArguments& args) {
    std::uint32_t id = 0;
    parseProperty(args.property.c_str(), id);
    const bool absolute = args.absolute.has_value();
    if (absolute && !args.values.empty()) {
        std::fprintf(stderr, "zyncam set: --abs takes the place of VALUE; give one or the other\n");
        return 2;
    }
    if (!absolute && args.values.empty()) {
        std::fprintf(stderr, "zyncam set: VALUE is required (a number, two for white balance, on, off, auto, "
                             "manual, one-push, or --abs VALUE)\n");
        return 2;
    }
    Switch word = Switch::None;
    std::vector<std::uint32_t> numbers;
    for (std::size_t k = 0; k < args.values.size(); ++k) {
        const char* which = k == 0 ? "VALUE" : "VALUE_B";
        const Switch w = switchWord(args.values[k]);
        std::uint32_t n = 0;
        // A mode word counts only when it is the sole value. In "on 5" the word falls through to
        // number(), which refuses it, so a word and a number are never mixed.
        if (w != Switch::None && args.values.size() == 1) {
            word = w;
        } else if (number(args.values[k].c_str(), n)) {
            numbers.push_back(n);
        } else {
            std::fprintf(stderr, "zyncam set: %s: '%s' is not a value: a whole number from 0 to 4294967295, or one "
                                 "of on, off, auto, manual, one-push (alone)\n", which, args.values[k].c_str());
            return 2;
        }
    }
    const bool pair = id == CameraPropertyWhiteBalance || id == CameraPropertySoftwareWhiteBalance;
    // The trigger is let through because its second number is the mode's parameter.
    if (numbers.size() == 2 && !pair && id != CameraPropertyTriggerMode) {
        std::fprintf(stderr, "zyncam set: VALUE_B: only white balance takes a second value\n");
        return 2;
    }
    auto ctx = bind(cli::toNumber32(args.serial));
    if (!ctx) return 1;
    // The absolute value is dealt with before the trigger, so --abs goes to setAbsolute for every
    // property, the trigger included.
    if (absolute) return setAbsolute(ctx.get(), id, *args.absolute);
    if (id == CameraPropertyTriggerMode) return setTrigger(ctx.get(), id, word, numbers);

    PropertyQuery q;
    VistrelResult r = vistrelQueryProperty(ctx.get(), id, &q.present, &q.onePush, &q.readOut, &q.onOff, &q.autoMode,
                                           &q.manual, &q.min, &q.max, &q.def);
    if (r != VistrelOk) return failed("property query", r);
    if (!q.present) {
        std::fprintf(stderr, "zyncam set: the camera has no %s\n", propertyName(id));
        return 1;
    }
    // The switches the camera has now stay as they are unless the command changes them.
    bool onePush = false, onOff = true, autoMode = false;
    std::uint32_t a = 0, b = 0;
    // The write below takes the switches and both values together, so it needs the present ones.
    // Without this read, "auto" or "off" would overwrite the values with zeros.
    if ((r = vistrelGetProperty(ctx.get(), id, &onePush, &onOff, &autoMode, &a, &b)) != VistrelOk)
        return failed("property read", r);
    const bool special = ZYNCameraSpecialFeatures::IsSpecialFeature(id);
    // What the command asks for that the camera does not offer, named before anything is written.
    auto lacks = [&](bool offered, const char* what) {
        // Answers true when the ability is missing, after printing the message, so that each case
        // can return 1 at once.
        if (offered) return false;
        const std::vector<std::string> offered_ = offers(q);
        std::fprintf(stderr, "zyncam set: %s offers no %s on this camera (it offers %s)\n", propertyName(id), what,
                     offered_.empty() ? "nothing to set" : joined(offered_, ", ").c_str());
        return true;
    };
    // Kept apart from the onePush that was read: a one-push adjustment that happens to be running
    // must not be started again by an unrelated write.
    bool startOnePush = false;
    switch (word) {
        case Switch::On:
        case Switch::Off:
            if (lacks(q.onOff, "on/off switch")) return 1;
            // The auto state is left as it was read; on and off change this one switch.
            onOff = word == Switch::On;
            break;
        case Switch::Auto:
            if (lacks(q.autoMode, "auto mode")) return 1;
            autoMode = true;
            // Auto on a feature that is off would do nothing, so it is switched on too. Without an
            // on/off switch the state goes back as read.
            if (q.onOff) onOff = true;
            break;
        case Switch::Manual:
            if (lacks(q.manual, "manual mode")) return 1;
            // Leaves the value and the on/off state as read, so the camera holds the setting it
            // had.
            autoMode = false;
            break;
        case Switch::OnePush:
            if (lacks(q.onePush, "one-push")) return 1;
            startOnePush = true;
            // One-push and continuous auto are not asked for together, so auto is cleared in the
            // same write.
            autoMode = false;
            if (q.onOff) onOff = true;
            break;
        case Switch::None: {
            // Special features skip the test for manual control; the range check below still
            // applies to them.
            if (!special && lacks(q.manual, "manual values")) return 1;
            // A value is meant to take effect: a feature that was off is switched on, out of auto.
            autoMode = false;
            if (q.onOff) onOff = true;
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                // Sixty-four bits hold both the signed and the unsigned 32-bit range, so one
                // comparison serves both. For a special feature 4294967291 becomes -5 and is
                // compared with signed limits; for others it stays as it is.
                const auto v = static_cast<std::int64_t>(special ? static_cast<std::int32_t>(numbers[k]) : numbers[k]);
                const auto lo = static_cast<std::int64_t>(special ? static_cast<std::int32_t>(q.min) : q.min);
                const auto hi = static_cast<std::int64_t>(special ? static_cast<std::int32_t>(q.max) : q.max);
                if (v < lo || v > hi) {
                    std::fprintf(stderr, "zyncam set: %s: %lld is outside %s's range, %lld to %lld\n",
                                 k == 0 ? "VALUE" : "VALUE_B", static_cast<long long>(v), propertyName(id),
                                 static_cast<long long>(lo), static_cast<long long>(hi));
                    return 1;
                }
            }
            a = numbers[0];
            // White balance given one number keeps its second value from the read above.
            if (numbers.size() > 1) b = numbers[1];
            break;
        }
    }
    // One write carries the switches and values together, after every check has passed, so a
    // refused command leaves the property unchanged.
    r = vistrelSetProperty(ctx.get(), id, startOnePush, onOff, autoMode, a, b, false);
    if (r != VistrelOk) return failed("property write", r);
    if (cli::json()) {
        cli::Json j{{"property", propertyName(id)}, {"id", id}};
        if (pair)
            j["value"] = {a, b};
        else
            j["value"] = special ? cli::Json(static_cast<std::int32_t>(a)) : cli::Json(a);
        j["auto"] = autoMode;
        j["on"] = onOff;
        j["onePushStarted"] = startOnePush;
        cli::printJson(j);
        return 0;
    }
    if (word != Switch::None)
        std::printf("%s := %s\n", propertyName(id), switchText(word));
    else if (pair)
        std::printf("%s := %u %u\n", propertyName(id), a, b);
    else
        std::printf("%s := %u\n", propertyName(id), a);
    return 0;
}

// Lies outside 0 to 7, so it cannot be mistaken for a mode number. mode() uses it to tell fixed
// modes from custom ones.
constexpr std::uint32_t kNoCustomMode = 0xFFFFFFFF;

// "custom image mode N" or "format 7 mode N" (case and spaces ignored): N, else kNoCustomMode.
std::uint32_t customModeNumber(const std::string& text) {
    const std::string f = folded(text);
    for (const char* prefix : {"customimagemode", "format7mode", "f7mode"}) {
        const std::string p = prefix;
        // The text has to be the prefix and one digit: "Custom Image Mode 3" folds to
        // "customimagemode3", 16 characters against the prefix's 15, and gives 3. Mode 8 and
        // two-digit numbers do not match.
        if (f.size() == p.size() + 1 && f.compare(0, p.size(), p) == 0 && f.back() >= '0' && f.back() <= '7')
            return static_cast<std::uint32_t>(f.back() - '0');
    }
    return kNoCustomMode;
}

// A number has to be in the mode table. Otherwise the text may be the table's name or the IIDC
// name, both folded, so "format0mode5" works like "Format 0 Mode 5". After false, mode may hold a
// number that is not in the table.
bool parseMode(const char* text, std::uint32_t& mode) {
    if (number(text, mode)) return ZYNCameraModes::findMode(mode) != nullptr;
    const std::string want = folded(text);
    for (const auto* m = zyn::modes::kModeTable; m->id != ZYNCameraModes::kEndOfTable; ++m) {
        if (folded(m->name) == want || folded(iidcName(m->format, m->mode)) == want) {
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
    // The text has to match exactly as listed: "7.5" gives index 2, while "7.50" is refused.
    for (std::uint32_t r = 0; r < 8; ++r) {
        if (std::strcmp(text, kRates[r]) == 0) {
            rate = r;
            return true;
        }
    }
    return false;
}

// The eleven pixel formats in the Custom Image page's order.
constexpr std::uint32_t kPixelFormatOrder[] = {0x1, 0x20, 0x200, 0x400, 0x2, 0x4, 0x8, 0x10, 0x40, 0x80, 0x100};

// The names follow the order of the table, not of the bits: mask 0x22 gives the format 0x20 first
// and then 0x2.
std::vector<std::string> pixelFormatNames(std::uint32_t mask) {
    std::vector<std::string> out;
    for (std::uint32_t code : kPixelFormatOrder)
        if (mask & code) out.emplace_back(ZYNCameraFormat7::pixelFormatName(code));
    return out;
}

// Returns 0 for an unknown name. As 0 shares no bit with any mask, the test in setCustomMode
// refuses unknown and unoffered formats alike.
std::uint32_t parsePixelFormat(const std::string& text) {
    for (std::uint32_t code : kPixelFormatOrder)
        if (folded(ZYNCameraFormat7::pixelFormatName(code)) == folded(text)) return code;
    return 0;
}

// The id is the same for all custom image modes; customMode tells them apart.
cli::Json customJson(std::uint32_t mode, const CustomImageSettings& s) {
    return {{"id", static_cast<std::uint32_t>(VideoModeCustomImage)}, {"iidc", iidcName(7, mode)},
            {"customMode", mode}, {"left", s.left}, {"top", s.top}, {"width", s.width}, {"height", s.height},
            {"pixelFormat", ZYNCameraFormat7::pixelFormatName(s.pixelFormat)}, {"bytesPerPacket", s.bytesPerPacket}};
}

std::string customText(std::uint32_t mode, const CustomImageSettings& s) {
    char line[200];
    std::snprintf(line, sizeof line, "custom image mode %u (%s): %u x %u at (%u, %u), %s, %u bytes per packet", mode,
                  iidcName(7, mode).c_str(), s.width, s.height, s.left, s.top,
                  ZYNCameraFormat7::pixelFormatName(s.pixelFormat), s.bytesPerPacket);
    return line;
}

// Builds the JSON object and the text lines side by side and prints one of them at the end.
// Something added to the one has to be added to the other by hand.
int showMode(ZYNCameraContext* ctx, std::uint32_t serial) {
    std::uint32_t mode = 0, rate = 0;
    const VistrelResult r = vistrelGetVideoModeAndFrameRate(ctx, &mode, &rate);
    // An unknown current mode is no reason to stop, since the list of modes on offer is still
    // useful. It is shown as null in JSON.
    if (r != VistrelOk && r != VistrelUnknownMode) return failed("video mode read", r);
    const ZYNCameraModes& modes = ctx->boundCamera()->modes();
    cli::Json j{{"serial", serial}};
    std::vector<std::string> lines;
    if (r == VistrelUnknownMode) {
        j["current"] = nullptr;
        lines.emplace_back("current    a mode the tables do not describe");
    } else if (mode == VideoModeCustomImage) {
        std::uint32_t custom = 0;
        CustomImageSettings s{};
        // If the settings cannot be read, the custom image mode is still named, just without its
        // region and format.
        if (vistrelGetCustomImageSettings(ctx, &custom, &s) == VistrelOk) {
            j["current"] = customJson(custom, s);
            lines.push_back("current    " + customText(custom, s));
        } else {
            j["current"] = {{"id", static_cast<std::uint32_t>(VideoModeCustomImage)}};
            lines.emplace_back("current    custom image");
        }
    } else {
        const auto* m = ZYNCameraModes::findMode(mode);
        // The guard keeps an index of 8 or more from reading past kRates; it is shown as "?"
        // beside the raw index.
        j["current"] = {{"id", mode}, {"name", m->name}, {"iidc", iidcName(m->format, m->mode)},
                        {"rate", rate < 8 ? kRates[rate] : "?"}, {"rateIndex", rate}};
        char line[160];
        std::snprintf(line, sizeof line, "current    %s (%u, %s) at %s fps (rate index %u)", m->name, mode,
                      iidcName(m->format, m->mode).c_str(), rate < 8 ? kRates[rate] : "?", rate);
        lines.emplace_back(line);
    }
    // Skipped for an unknown mode, for which no image size is claimed.
    if (r == VistrelOk) {
        j["image"] = {{"width", modes.getImageWidth()}, {"height", modes.getImageHeight()},
                      {"bytes", modes.getImageSize()}};
        char line[120];
        std::snprintf(line, sizeof line, "image      %u x %u, %u bytes per frame", modes.getImageWidth(),
                      modes.getImageHeight(), modes.getImageSize());
        lines.emplace_back(line);
    }
    lines.emplace_back("offered (fitting the bus):");
    cli::Json offered = cli::Json::array();
    for (const auto* m = zyn::modes::kModeTable; m->id != ZYNCameraModes::kEndOfTable; ++m) {
        std::vector<std::string> rates;
        // Tries the eight rates for this mode. A failed query counts as unsupported, so one bad
        // combination does not end the listing.
        for (std::uint32_t k = 0; k < 8; ++k) {
            bool supported = false;
            if (vistrelIsVideoModeSupported(ctx, m->id, k, &supported, true) == VistrelOk && supported)
                rates.emplace_back(kRates[k]);
        }
        // A mode without any usable rate is left out of both outputs.
        if (rates.empty()) continue;
        offered.push_back({{"id", m->id}, {"name", m->name}, {"iidc", iidcName(m->format, m->mode)}, {"rates", rates}});
        char line[160];
        std::snprintf(line, sizeof line, "  %u  %-16s %-22s %s", m->id, iidcName(m->format, m->mode).c_str(),
                      m->name, joined(rates).c_str());
        lines.emplace_back(line);
    }
    cli::Json custom = cli::Json::array();
    for (std::uint32_t n = 0; n < VISTREL_CUSTOM_MODE_COUNT; ++n) {
        CustomImageInfo info{};
        // Modes that are missing or cannot be queried are skipped, so the numbers shown may have
        // gaps. They remain the numbers to give as MODE.
        if (vistrelGetCustomImageInfo(ctx, n, &info) != VistrelOk || !info.available) continue;
        const CustomModeRecord* rec = vistrelGetCustomImageModeRecord(ctx, n);
        // The record may be null; the packet unit and limit are then shown as 0.
        const std::uint32_t unit = rec ? rec->packetUnit : 0, max = rec ? rec->packetMax : 0;
        const std::vector<std::string> formats = pixelFormatNames(info.pixelFormats);
        custom.push_back({{"customMode", n}, {"iidc", iidcName(7, n)}, {"maxWidth", info.maxWidth},
                          {"maxHeight", info.maxHeight}, {"unitWidth", info.unitWidth}, {"unitHeight", info.unitHeight},
                          {"positionUnitWidth", info.positionUnitWidth},
                          {"positionUnitHeight", info.positionUnitHeight}, {"pixelFormats", formats},
                          {"packetUnit", unit}, {"packetMax", max}});
        char line[400];
        std::snprintf(line, sizeof line,
                      "  custom image mode %u (%s): up to %u x %u, size unit %u x %u, position unit %u x %u, "
                      "packets of %u to %u bytes by %u; %s",
                      n, iidcName(7, n).c_str(), info.maxWidth, info.maxHeight, info.unitWidth, info.unitHeight,
                      info.positionUnitWidth, info.positionUnitHeight, unit, max, unit, joined(formats).c_str());
        lines.emplace_back(line);
    }
    if (cli::json()) {
        j["offered"] = offered;
        j["custom"] = custom;
        cli::printJson(j);
        return 0;
    }
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    return 0;
}

// An empty mode asks for a listing instead of a change. The numbers are optional so that --left 0,
// which moves the region to the edge, differs from leaving --left out, which keeps the mode's own
// value.
struct ModeArguments {
    std::string serial, mode, rate;
    std::optional<std::uint32_t> left, top, width, height, packet;
    std::string pixelFormat;
};

// A custom image mode, checked against the mode's units and limits as the Custom Image page checks
// them, then set; an error names the option and the unit or limit it breaks.
int setCustomMode(ZYNCameraContext* ctx, std::uint32_t mode, const ModeArguments& args) {
    // Fills in the settings from the options and the mode's record, checks them, asks the camera
    // for the packet limits and writes last. The order matters: the limits hold for one region and
    // format, so those have to be final before the packet size can be judged.
    CustomImageInfo info{};
    VistrelResult r = vistrelGetCustomImageInfo(ctx, mode, &info);
    if (r != VistrelOk) return failed("custom image query", r);
    if (!info.available) {
        // Collects the modes that are available, so that the refusal can say which numbers would
        // work.
        std::string offered;
        for (std::uint32_t n = 0; n < VISTREL_CUSTOM_MODE_COUNT; ++n) {
            CustomImageInfo other{};
            if (vistrelGetCustomImageInfo(ctx, n, &other) == VistrelOk && other.available)
                offered += (offered.empty() ? "" : ", ") + std::to_string(n);
        }
        std::fprintf(stderr, "zyncam mode: MODE: the camera offers no custom image mode %u (%s)\n", mode,
                     offered.empty() ? "it has no custom image modes" : ("it offers " + offered).c_str());
        return 1;
    }
    const CustomModeRecord* rec = vistrelGetCustomImageModeRecord(ctx, mode);
    CustomImageSettings s{};
    s.left = args.left.value_or(rec->left);
    s.top = args.top.value_or(rec->top);
    s.width = args.width.value_or(rec->width);
    s.height = args.height.value_or(rec->height);
    // The pixel format the mode holds, unless one is asked for.
    s.pixelFormat = ZYNCameraFormat7::pixelFormatOf(rec->colorCodingId);
    if (!args.pixelFormat.empty()) {
        s.pixelFormat = parsePixelFormat(args.pixelFormat);
        // An unknown name came back as 0 and fails here too, so the list of offered formats
        // answers both mistakes.
        if (!(s.pixelFormat & info.pixelFormats)) {
            std::fprintf(stderr, "zyncam mode: --pixel-format: '%s' is not offered by custom image mode %u: %s\n",
                         args.pixelFormat.c_str(), mode, joined(pixelFormatNames(info.pixelFormats), ", ").c_str());
            return 1;
        }
    } else if (!(s.pixelFormat & info.pixelFormats)) {
        // The format the mode holds is not among those offered, so the first offered one in the
        // table's order is taken. This start value stays if the mask has none of the codes.
        s.pixelFormat = kPixelFormatOrder[0];
        for (std::uint32_t code : kPixelFormatOrder)
            if (info.pixelFormats & code) {
                s.pixelFormat = code;
                break;
            }
    }
    struct Check {
        const char* option;
        std::uint32_t value, unit;
        const char* unitName;
    };
    for (const Check& c : {Check{"--width", s.width, info.unitWidth, "width unit"},
                           Check{"--height", s.height, info.unitHeight, "height unit"},
                           Check{"--left", s.left, info.positionUnitWidth, "position unit"},
                           Check{"--top", s.top, info.positionUnitHeight, "position unit"}}) {
        // The character after the two dashes tells the sizes from the positions: a width or height
        // of 0 is refused, while 0 is a proper left or top edge. Renaming an option would change
        // this test.
        if ((c.option[2] == 'w' || c.option[2] == 'h') && c.value == 0) {
            std::fprintf(stderr, "zyncam mode: %s: the image cannot be 0 pixels\n", c.option);
            return 1;
        }
        // A unit of 0 sets no constraint and would divide by zero. With a width unit of 8, 800
        // passes and 801 is refused.
        if (c.unit != 0 && c.value % c.unit != 0) {
            std::fprintf(stderr, "zyncam mode: %s: %u is not a multiple of the mode's %s, %u\n", c.option, c.value,
                         c.unitName, c.unit);
            return 1;
        }
    }
    // The sum is taken in 64 bits: in 32 bits, left 4294967295 plus width 8 would wrap to 7 and
    // pass as inside the image.
    if (static_cast<std::uint64_t>(s.left) + s.width > info.maxWidth) {
        std::fprintf(stderr, "zyncam mode: --left %u and --width %u reach past the mode's width, %u\n", s.left,
                     s.width, info.maxWidth);
        return 1;
    }
    if (static_cast<std::uint64_t>(s.top) + s.height > info.maxHeight) {
        std::fprintf(stderr, "zyncam mode: --top %u and --height %u reach past the mode's height, %u\n", s.top,
                     s.height, info.maxHeight);
        return 1;
    }
    // The packet limits depend on the image: the camera tells them for these settings.
    std::uint32_t limits[3] = {};
    r = vistrelQueryCustomImage(ctx, mode, &s, limits);
    if (r != VistrelOk) return failed("custom image check", r);
    // The first limit is the step of the packet size and the second is the largest size.
    const std::uint32_t unit = limits[0], max = limits[1];
    s.bytesPerPacket = args.packet.value_or(rec->bytesPerPacket);
    // A packet size kept from the mode may not suit the new region, and then the largest one is
    // used: a kept 4096 with a limit of 3000 becomes 3000. A size given by the user is not
    // adjusted; the checks below refuse it, so the user learns of it.
    if (!args.packet && (unit == 0 || s.bytesPerPacket % unit != 0 || s.bytesPerPacket > max || s.bytesPerPacket == 0))
        s.bytesPerPacket = max;
    // Tested again because a size from the option has not been checked yet. Without a unit there
    // is no multiple to test, and the modulo would divide by zero.
    if (unit != 0 && (s.bytesPerPacket == 0 || s.bytesPerPacket % unit != 0)) {
        std::fprintf(stderr, "zyncam mode: --packet-size: %u is not a multiple of the packet unit, %u\n",
                     s.bytesPerPacket, unit);
        return 1;
    }
    if (s.bytesPerPacket > max) {
        std::fprintf(stderr, "zyncam mode: --packet-size: %u is above the largest packet for this image, %u\n",
                     s.bytesPerPacket, max);
        return 1;
    }
    if ((r = vistrelSetCustomImageSettings(ctx, mode, &s)) != VistrelOk) return failed("custom image write", r);
    if (cli::json()) {
        cli::printJson({{"serial", ctx->shared.camera->info().getSerialNumber()}, {"current", customJson(mode, s)}});
        return 0;
    }
    std::printf("%s\n", customText(mode, s).c_str());
    return 0;
}

// Sorts out the arguments before binding, so wrong usage returns 2 even when no such camera is
// there. Then it goes one of three ways: listing without MODE, setCustomMode for a custom image
// mode, or a direct write for a fixed one.
int mode(const ModeArguments& args) {
    std::uint32_t m = 0, rate = 0;
    const bool setting = !args.mode.empty();
    const std::uint32_t custom = setting ? customModeNumber(args.mode) : kNoCustomMode;
    const bool customOptions =
        args.left || args.top || args.width || args.height || args.packet || !args.pixelFormat.empty();
    if (setting && custom == kNoCustomMode && !parseMode(args.mode.c_str(), m)) {
        std::fprintf(stderr, "zyncam mode: MODE: '%s' is no video mode: give a fixed mode's number or name as "
                             "'zyncam mode SERIAL' lists them, or \"custom image mode N\" (N 0 to 7)\n",
                     args.mode.c_str());
        return 2;
    }
    // Also catches region options given without any MODE, which would otherwise be silently
    // ignored by the listing.
    if (customOptions && custom == kNoCustomMode) {
        std::fprintf(stderr, "zyncam mode: --left, --top, --width, --height, --pixel-format and --packet-size "
                             "go with a custom image mode\n");
        return 2;
    }
    if (setting && custom != kNoCustomMode && args.rate != "current") {
        std::fprintf(stderr, "zyncam mode: RATE: a custom image mode's rate follows from its packet size: give "
                             "current\n");
        return 2;
    }
    if (setting && custom == kNoCustomMode && !parseRate(args.rate.c_str(), rate)) {
        std::fprintf(stderr, "zyncam mode: RATE: '%s' is no frame rate: rates are frames per second (1.875, "
                             "3.75, 7.5, 15, 30, 60, 120, 240) or current\n", args.rate.c_str());
        return 2;
    }
    const std::uint32_t serial = cli::toNumber32(args.serial);
    auto ctx = bind(serial);
    if (!ctx) return 1;
    if (!setting) return showMode(ctx.get(), serial);
    if (custom != kNoCustomMode) return setCustomMode(ctx.get(), custom, args);
    const VistrelResult r = vistrelSetVideoModeAndFrameRate(ctx.get(), m, rate);
    if (r != VistrelOk) return failed("video mode write", r);
    // The rate is taken from the camera's mode state after the write, not from the argument, so
    // that "current" is reported as the actual rate.
    const auto& modes = ctx->boundCamera()->modes();
    const auto* record = ZYNCameraModes::findMode(m);
    if (cli::json()) {
        cli::printJson({{"serial", serial},
                        {"current", {{"id", m}, {"name", record->name}, {"iidc", iidcName(record->format, record->mode)},
                                     {"rate", kRates[modes.getCurrentRate()]}, {"rateIndex", modes.getCurrentRate()}}}});
        return 0;
    }
    std::printf("%s := %s fps\n", record->name, kRates[modes.getCurrentRate()]);
    return 0;
}

// Filled by lutShape: inputs run from 0 to entries - 1, and outputs lie below 2 to the power of
// bits.
struct LutShape {
    std::uint32_t channels = 0, bits = 0, entries = 0;
};

bool lutShape(ZYNCameraContext* ctx, LutShape& s) {
    bool present = false, on = false;
    const VistrelResult r = vistrelQueryLookUpTable(ctx, &present, &s.channels, &on, &s.bits, &s.entries);
    // The comma operator prints the error and then yields false; the status that failed() returns
    // is dropped, and the callers return 1.
    if (r != VistrelOk) return failed("look-up table query", r), false;
    if (!present) {
        std::fprintf(stderr, "zyncam: the camera has no look-up table\n");
        return false;
    }
    // A count of 0 is taken as a single channel. It also keeps channels - 1 in lutChannel's
    // message from wrapping round.
    if (s.channels == 0) s.channels = 1;
    return true;
}

// A channel the table has; else says which it has.
bool lutChannel(const LutShape& s, std::uint32_t channel) {
    if (channel < s.channels) return true;
    std::fprintf(stderr, "zyncam lut: CHANNEL: %u is no channel of the camera's look-up table: it has %u (0 to %u)\n",
                 channel, s.channels, s.channels - 1);
    return false;
}

int lutGet(ZYNCameraContext* ctx, std::uint32_t channel, const char* file) {
    LutShape s;
    // The order counts: lutChannel needs the channel count that lutShape fills in.
    if (!lutShape(ctx, s) || !lutChannel(s, channel)) return 1;
    // The read call gets no length, so the buffer has to hold the full number of entries that the
    // camera reported.
    std::vector<std::uint32_t> values(s.entries);
    // Read before the file is opened, because opening empties an existing file: a failed read
    // leaves the old contents in place.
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
    // Flushing brings out write errors that buffering would hide. The file is also closed and its
    // state tested again, since closing can fail too; standard output is not closed.
    if (!out || (!toStdout && (f.close(), !f))) {
        std::fprintf(stderr, "zyncam: the text file ('%s') could not be written: %s\n", file,
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

// The page's load rules: lines "input,output", inputs 0..N-1 in order, outputs below 2^bits.
int lutSet(ZYNCameraContext* ctx, std::uint32_t channel, const char* file) {
    // Reads and checks the whole input before the one write at the end, so a faulty file never
    // leaves a channel half loaded.
    LutShape s;
    if (!lutShape(ctx, s) || !lutChannel(s, channel)) return 1;
    std::ifstream f;
    const bool fromStdin = std::strcmp(file, "-") == 0;
    if (!fromStdin) f.open(file);
    std::istream& in = fromStdin ? std::cin : f;
    if (!in) {
        std::fprintf(stderr, "zyncam: the requested text file ('%s') could not be found\n", file);
        return 1;
    }
    // The number of output levels: 8 bits give 256. A double avoids an integer shift, which would
    // be undefined for a count as large as the type.
    const double levels = std::ldexp(1.0, static_cast<int>(s.bits));
    std::vector<std::uint32_t> values;
    std::uint32_t lineNumber = 0;  // the file's, 1 first
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        // The page reads at most 31 characters of a line.
        if (line.size() > kMaxLutLine) line.resize(kMaxLutLine);
        const std::optional<LutEntry> e = parseLutEntry(line);
        // A line that yields no entry is passed over, but it has been counted, so that messages
        // give the line number an editor shows.
        if (!e) continue;
        // The number of entries so far is also the next input expected. After inputs 0, 1 and 2, k
        // is 3, so a repeated 2 and a skip to 5 are both refused.
        const auto k = static_cast<std::uint32_t>(values.size());
        if (e->input != k || e->input >= s.entries) {
            std::fprintf(stderr, "zyncam: invalid entry at line %u ('%s'): inputs run from 0 to %u in order\n",
                         lineNumber, line.c_str(), s.entries ? s.entries - 1 : 0);
            return 1;
        }
        // The sign is tested first, then the upper limit: with 8 bits 255 passes and 256 is
        // refused.
        if (e->output < 0 || static_cast<double>(e->output) >= levels) {
            std::fprintf(stderr, "zyncam: invalid entry at line %u ('%s'): outputs run from 0 to %.0f\n",
                         lineNumber, line.c_str(), levels - 1);
            return 1;
        }
        values.push_back(static_cast<std::uint32_t>(e->output));
    }
    // Too many entries were stopped in the loop by the test against s.entries, so this finds input
    // that ended early, an empty file included.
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

// Parsing happens after this function has returned. The options write into the shared argument
// objects, and the lambdas hold copies of the pointers, so the fields still exist when a command
// runs.
void addModelCommands(CLI::App& app) {
    const std::string properties =
        "PROPERTY is a number (" + propertyNumbers() + ") or a name as on the General Settings page, case and\n"
        "spaces ignored (brightness, shutter, \"white balance\", gain, ...). SERIAL is the camera's serial number.\n";
    CLI::App* get = app.add_subcommand(
        "get", "Reads a camera property.\n"
               "Through the SDK: its range, what it offers, its value(s), auto/manual and on/off state and,\n"
               "when the camera has one, its absolute value in physical units. The trigger mode shows its\n"
               "sources, modes and state instead.");
    // first is the serial number and second the property text.
    auto g = std::make_shared<std::pair<std::string, std::string>>();
    cli::addSerial(*get, g->first);
    get->add_option("PROPERTY", g->second, "the property's number or name")->required()->check(propertyText());
    cli::addJson(*get);
    get->footer(properties + "\nExamples:\n  zyncam get 7100001 shutter\n  zyncam get 7100001 triggermode --json");
    cli::onRun(*get, [g] { return getProperty(cli::toNumber32(g->first), g->second); });

    CLI::App* set = app.add_subcommand(
        "set", "Writes a camera property.\n"
               "A value within the range 'zyncam get' shows (white balance takes two; the feature is then on\n"
               "and manual), on or off, auto, manual (keeping the value), one-push, or with --abs an absolute\n"
               "value in the unit 'zyncam get' shows for it (shutter: milliseconds, gain: dB). For the trigger\n"
               "mode: on, off, or a trigger mode and its parameter.");
    auto s = std::make_shared<SetArguments>();
    cli::addSerial(*set, s->serial);
    set->add_option("PROPERTY", s->property, "the property's number or name")->required()->check(propertyText());
    // May be empty as far as the parser is concerned, because --abs can stand in for it;
    // setProperty refuses having both or neither.
    set->add_option("VALUE", s->values,
                    "the value, then white balance's second value; or on, off, auto, manual, one-push")
        ->expected(0, 2);
    set->add_option("--abs", s->absolute, "an absolute value in the property's unit instead of VALUE")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                char* end = nullptr;
                // strtof sets errno when the value is out of range but does not clear it on
                // success, so an old error would reject a good number.
                errno = 0;
                std::strtof(text.c_str(), &end);
                // Anything left after the number is refused, so "20ms" fails at the m.
                if (text.empty() || *end != 0 || errno != 0)
                    return "'" + text + "' is not a number: an absolute value in the property's unit, such as 2.5";
                return {};
            },
            "", ""));
    cli::addJson(*set);
    set->footer(properties +
                "\nExamples:\n  zyncam set 7100001 brightness 100\n  zyncam set 7100001 \"white balance\" 500 600\n"
                "  zyncam set 7100001 gain auto\n  zyncam set 7100001 gamma on\n"
                "  zyncam set 7100001 whitebalance one-push\n  zyncam set 7100001 shutter --abs 20      # 20 ms");
    cli::onRun(*set, [s] { return setProperty(*s); });

    CLI::App* mode = app.add_subcommand(
        "mode", "Shows or sets the video mode and frame rate.\n"
                "Without MODE and RATE: shows the current video mode and frame rate and lists the fixed\n"
                "modes and rates and the custom image (Format 7) modes the camera offers. With them: sets the\n"
                "camera to that mode and rate. A custom image mode takes the rate current and keeps the\n"
                "region, pixel format and packet size it holds, except those given as options; they are\n"
                "checked against the mode's units and limits before anything is written.");
    auto m = std::make_shared<ModeArguments>();
    cli::addSerial(*mode, m->serial);
    CLI::Option* modeOption = mode->add_option(
        "MODE", m->mode, "a fixed video mode by number or name, or \"custom image mode N\" (N 0 to 7)");
    CLI::Option* rateOption =
        mode->add_option("RATE", m->rate, "its frame rate in frames per second (1.875 to 240), or current");
    // Makes MODE without RATE a usage error. The words are filled in order, so a single one after
    // SERIAL is taken as MODE.
    modeOption->needs(rateOption);
    mode->add_option("--left", m->left, "custom image: the region's left edge, pixels");
    mode->add_option("--top", m->top, "custom image: the region's top edge, pixels");
    mode->add_option("--width", m->width, "custom image: the region's width, pixels");
    mode->add_option("--height", m->height, "custom image: the region's height, pixels");
    mode->add_option("--pixel-format", m->pixelFormat, "custom image: Mono8, Mono16, Raw8, Raw16, RGB8, ...");
    mode->add_option("--packet-size", m->packet, "custom image: bytes per packet, a multiple of the packet unit");
    cli::addJson(*mode);
    mode->footer("MODE and RATE as the list shows them (a fixed mode also by its IIDC name, \"Format 0 Mode 5\");\n"
                 "a name with spaces goes in quotes.\n\nExamples:\n"
                 "  zyncam mode 7200001\n  zyncam mode 7200001 \"640 x 480 Y16\" 15\n"
                 "  zyncam mode 7100001 \"custom image mode 0\" current --width 800 --height 600 --pixel-format Mono8\n"
                 "  zyncam mode 7100001 --json");
    // The local variable mode hides the function, hence the ::.
    cli::onRun(*mode, [m] { return ::mode(*m); });

    CLI::App* lut = app.add_subcommand(
        "lut", "Saves or loads a look-up table channel.\n"
               "As a text file of one \"input,output\" entry a line, as the Look Up Table page saves them.\n"
               "FILE - is standard output or input.");
    lut->require_subcommand(1);
    // get and set take the same arguments, so one loop declares both. The argument object is made
    // inside the loop, which gives each command its own.
    for (const bool reading : {true, false}) {
        CLI::App* sub = lut->add_subcommand(reading ? "get" : "set", reading ? "Saves a channel into FILE."
                                                                             : "Loads FILE into a channel.");
        auto l = std::make_shared<LutArguments>();
        cli::addSerial(*sub, l->serial);
        sub->add_option("CHANNEL", l->channel, "the channel, 0 first")->required()->type_name("NUMBER")->check(cli::number32("a channel"));
        sub->add_option("FILE", l->file, "the text file, or - for standard " + std::string(reading ? "output" : "input"))
            ->required();
        // reading is captured by value, since the loop variable is gone by the time the command
        // runs.
        cli::onRun(*sub, [l, reading] {
            auto ctx = bind(cli::toNumber32(l->serial));
            if (!ctx) return 1;
            const std::uint32_t channel = cli::toNumber32(l->channel);
            return reading ? lutGet(ctx.get(), channel, l->file.c_str()) : lutSet(ctx.get(), channel, l->file.c_str());
        });
    }
    lut->footer("Examples:\n  zyncam lut get 7100001 0 -\n  zyncam lut get 7100001 0 gamma.txt\n  zyncam lut set 7100001 0 gamma.txt");
}
