/*
 * Simulates an IIDC camera as a space of registers that bus requests read and write. The
 * constructor settles the config ROM, which fixes where the command registers start, then defines
 * the registers and hangs handlers on those whose writes or reads do more than move a value. Bus
 * requests take the lock, run the clock's due effects, and then reach the space, so a delayed
 * change is visible to the request that follows it. Handlers and private helpers run with the lock
 * already held. The functions at the end build cameras from named profiles.
 */
#include "sim/camera/simiidccamera.h"

#include "sim/camera/configrom.h"

namespace sim {
namespace {

constexpr std::uint32_t kPresent = 1u << 31;
constexpr std::uint32_t kTop3 = 0xE0000000;  // a field in bits 29..31
constexpr std::size_t kRomQuadlets = 256;    // 0xF0000400 .. 0xF00007FF

// IIDC command register offsets.
constexpr std::uint32_t kInitialize = 0x000, kVFormatInq = 0x100, kVModeInq = 0x180, kVRateInq = 0x200,
                        kVCsrInq7 = 0x2E0, kBasicFuncInq = 0x400, kFeatureHiInq = 0x404,
                        kFeatureLoInq = 0x408, kOptFunctionInq = 0x40C, kAdvancedFeatureInq = 0x480,
                        kPioCsrInq = 0x484, kSioCsrInq = 0x488, kStrobeCsrInq = 0x48C, kCurVFrmRate = 0x600,
                        kCurVMode = 0x604, kCurVFormat = 0x608, kIsoChannelSpeed = 0x60C,
                        kCameraPower = 0x610, kIsoEn = 0x614, kMemorySave = 0x618, kOneShot = 0x61C,
                        kMemSaveCh = 0x620, kCurMemCh = 0x624, kVModeErrorStatus = 0x628,
                        kSoftwareTrigger = 0x62C, kDataDepth = 0x630;

// Inquiry registers point at other register blocks in quadlets from the start of the register
// space, not in bytes: kRegisterSpaceBase + 0x1000 becomes 0x400.
std::uint32_t quadletOffset(std::uint32_t address) {
    return (address - kRegisterSpaceBase) / 4;
}

}  // namespace

// The order of steps matters: the ROM decides base_, base_ places the registers, and the memory
// channels are filled last so that they start with the settings the finished camera powers up
// with.
SimIidcCamera::SimIidcCamera(const CameraProfile& p, std::uint32_t serial, std::uint32_t bus,
                             const std::vector<std::uint32_t>* rawRom, bool serialGiven) {
    identity_.profile = p.profile;
    identity_.serial = serial;
    identity_.vendorId = p.vendorId;
    identity_.chipIdHigh = p.chipIdHigh;
    identity_.chipIdLow = serial;
    identity_.vendorName = p.vendorName;
    identity_.modelName = p.modelName;
    identity_.kind = p.kind;
    identity_.bus = bus;
    identity_.maxSpeed = p.maxSpeed;
    identity_.commandBase = p.commandOffset;

    // An empty raw ROM counts as none, and the ROM is then built from the profile.
    if (rawRom != nullptr && !rawRom->empty()) {
        rom_ = *rawRom;
        if (rom_.size() > kRomQuadlets) rom_.resize(kRomQuadlets);
        // Quadlet 3 holds the vendor id above an 8-bit chip id high part, and quadlet 4 the chip
        // id low part: 0x00AABB01 in quadlet 3 gives vendor 0x00AABB and high part 0x01. A shorter
        // image lacks these, so the identity from the profile stands.
        if (rom_.size() >= 5) {
            if (serialGiven) {
                // The given serial number is what the camera reports, so the chip id follows it.
                rom_[4] = serial;
                ConfigRom::fixBusInfoCrc(rom_);
            }
            identity_.vendorId = rom_[3] >> 8;
            identity_.chipIdHigh = rom_[3] & 0xFF;
            identity_.chipIdLow = rom_[4];
            identity_.serial = rom_[4];
        }
        // A ROM without a command offset keeps the profile's, and empty name texts below likewise
        // keep the profile's names.
        if (auto offset = ConfigRom::commandOffset(rom_)) identity_.commandBase = *offset;
        const std::string vendor = ConfigRom::text(rom_, 0x81), model = ConfigRom::text(rom_, 0x82);
        if (!vendor.empty()) identity_.vendorName = vendor;
        if (!model.empty()) identity_.modelName = model;
    } else {
        ConfigRomContent c;
        c.vendorId = p.vendorId;
        c.chipIdHigh = p.chipIdHigh;
        c.chipIdLow = serial;
        c.maxSpeed = p.maxSpeed;
        c.unitSwVersion = p.unitSwVersion;
        c.unitSubSwVersion = p.unitSubSwVersion;
        c.vendorUnique = p.vendorUnique;
        c.commandOffset = p.commandOffset;
        c.vendorName = p.vendorName;
        c.modelName = p.modelName;
        if (p.boardWordsInRom) c.boardWords = {0, p.boardExtraInfo, serial, p.mainBoardInfo};
        c.infoWords = {p.sensorBoardInfo, p.firmwareVersion, 0, p.romBayer};
        c.faults = p.options.romFaults;
        rom_ = ConfigRom::build(c);
    }
    // Computed only now because a raw ROM may have replaced the profile's command offset.
    base_ = kRegisterSpaceBase + identity_.commandBase;
    const std::uint32_t effectiveSerial = identity_.serial;

    // The region spans the full 256 quadlets even when the image is shorter; configRom() uses the
    // size of rom_ to return just the image.
    romRegion_ = &space_.defineRegion(kConfigRomBase, kRomQuadlets, false);
    std::copy(rom_.begin(), rom_.end(), romRegion_->data().begin());

    installIidcRegisters(p);
    features_ = std::make_unique<FeatureRegisters>(space_, clock_, base_, p);
    space_.define(base_ + kFeatureHiInq, features_->featureHiInquiry());
    space_.define(base_ + kFeatureLoInq, features_->featureLoInquiry());
    for (const auto& setup : p.format7) {
        const std::uint32_t csr = base_ + setup.csrOffset;
        // installIidcRegisters() gave this slot a 0; a mode the profile has gets the quadlet
        // offset of its own register block instead.
        space_.define(base_ + kVCsrInq7 + 4 * setup.mode, quadletOffset(csr));
        format7_.push_back(
            std::make_unique<Format7Mode>(space_, clock_, csr, setup, p.maxSpeed, base_ + kIsoChannelSpeed,
                                          valueSettingDelay_));
    }
    lut_ = std::make_unique<LookUpTable>(space_, base_, p.lut);
    maker_ = std::make_unique<MakerRegisters>(space_, base_, p, effectiveSerial, counters_);
    // Applied after the registers above are defined, so a profile's values override the computed
    // ones.
    for (const auto& [offset, value] : p.initialValues) space_.set(base_ + offset, value);

    memoryChannels_ = p.memoryChannels;
    // One entry more than the camera has channels, because index 0 is the factory defaults.
    // Unsaved channels hold the power-up settings too, so loading one is always defined.
    channels_.assign(memoryChannels_ + 1, space_.savedSettings());
    channelSaved_.assign(memoryChannels_ + 1, false);
}

// The handlers set here capture this, so the camera must stay at one address for its whole life;
// makeIidcCameras() keeps it behind a unique_ptr. A handler decides what is stored: if it leaves
// r.value alone, the register keeps its old content.
void SimIidcCamera::installIidcRegisters(const CameraProfile& p) {
    fixedModes_ = p.fixedModes;
    std::uint32_t formats = 0;
    std::uint32_t modes[8] = {};
    for (const auto& m : p.fixedModes) {
        // IIDC numbers bits from the most significant end, so entry n of an inquiry register is
        // bit 31 - n: format 0 is bit 31 and mode 5 is bit 26. Formats and modes must be below 8.
        formats |= 1u << (31 - m.format);
        modes[m.format] |= 1u << (31 - m.mode);
    }
    for (const auto& m : p.format7) {
        // Bit 24 is 31 - 7, the flag for Format 7.
        formats |= 1u << 24;
        modes[7] |= 1u << (31 - m.mode);
    }
    space_.define(base_ + kVFormatInq, formats);
    for (std::uint32_t f = 0; f < 8; ++f) space_.define(base_ + kVModeInq + 4 * f, modes[f]);
    // Every mode slot of these formats starts at 0, so a mode the profile lacks reads as offering
    // no rates. A format takes 0x20 bytes, eight modes of one quadlet: format 1, mode 2 is at
    // 0x200 + 0x20 + 8 = 0x228. Format 7 is left out because its place, 0x2E0, is the table of CSR
    // offsets.
    for (std::uint32_t f : {0u, 1u, 2u, 5u}) {
        for (std::uint32_t m = 0; m < 8; ++m) space_.define(base_ + kVRateInq + 0x20 * f + 4 * m, 0);
    }
    for (const auto& m : p.fixedModes)
        space_.define(base_ + kVRateInq + 0x20 * m.format + 4 * m.mode, m.rates);
    for (std::uint32_t n = 0; n < 8; ++n) space_.define(base_ + kVCsrInq7 + 4 * n, 0);

    Register& init = space_.define(base_ + kInitialize, 0);
    // Initialize acts on the top bit alone and stores nothing. Transmission is cleared after the
    // factory channel is loaded, so the camera ends up stopped whatever was restored.
    init.onWrite = [this](Register&, std::uint32_t w) {
        if (!(w & kPresent)) return;
        loadChannel(0);
        if (Register* iso = space_.find(base_ + kIsoEn)) iso->value = 0;
    };
    // The low four bits tell a program how many memory channels it may select.
    std::uint32_t basic = p.basicFuncInq | (p.memoryChannels & 0xF);
    if (p.cameraPower) basic |= 1u << 15;
    space_.define(base_ + kBasicFuncInq, basic);
    std::uint32_t opt = p.optFunctionInq;
    if (p.pio) opt |= 1u << 30;
    if (p.strobes) opt |= 1u << 28;
    space_.define(base_ + kOptFunctionInq, opt);
    space_.define(base_ + kAdvancedFeatureInq, quadletOffset(base_ + 0x1000));
    // An offset of 0 tells a program that the block does not exist.
    space_.define(base_ + kPioCsrInq, p.pio ? quadletOffset(base_ + 0x11F0) : 0);
    space_.define(base_ + kSioCsrInq, 0);
    space_.define(base_ + kStrobeCsrInq, p.strobes ? quadletOffset(base_ + 0x1300) : 0);

    Register& rate = space_.define(base_ + kCurVFrmRate, p.startRate << 29, kTop3, true);
    // Rate index n is 1.875 * 2^n frames per second; the frame rate feature reports it.
    rate.onWrite = [this](Register& r, std::uint32_t w) {
        r.value = w & kTop3;
        // Index 3 reports 1.875 * 8 = 15 frames per second. In Format 7 the index is stored but
        // leaves the frame rate feature alone.
        if ((stored(kCurVFormat) >> 29) != 7) features_->followVideoRate(1.875F * static_cast<float>(1u << (r.value >> 29)));
    };
    // The camera takes only the formats its inquiry registers offer, and in the current format only
    // the modes they offer; any other write leaves the current one (a program that asks a camera
    // without Format 7 for Format 7 keeps the camera's fixed mode). A rate the mode lacks is taken
    // and shown in VMODE_ERROR_STATUS.
    Register& mode = space_.define(base_ + kCurVMode, p.startMode << 29, kTop3, true);
    mode.onWrite = [this](Register& r, std::uint32_t w) {
        // The mode is judged against the format current at this moment, so a program must write
        // the format before the mode.
        const std::uint32_t format = stored(kCurVFormat) >> 29;
        if (stored(kVModeInq + 4 * format) & (1u << (31 - (w >> 29)))) r.value = w & kTop3;
    };
    Register& format = space_.define(base_ + kCurVFormat, p.startFormat << 29, kTop3, true);
    format.onWrite = [this](Register& r, std::uint32_t w) {
        // The mode register is not touched here, so it may now name a mode the new format lacks;
        // VMODE_ERROR_STATUS then shows it.
        if (stored(kVFormatInq) & (1u << (31 - (w >> 29)))) r.value = w & kTop3;
    };
    // Legacy form: channel in bits 28..31, speed code in bits 24..25 (S400 at power-up); a 1394b
    // camera powers up in the 1394b form (operation mode bit 15, speed in bits 0..2) at its top speed.
    const std::uint32_t isoPowerUp = p.maxSpeed >= 8 ? 0x8000u | (p.maxSpeed >= 16 ? 4u : 3u) : 2u << 24;
    Register& isoSpeed = space_.define(base_ + kIsoChannelSpeed, isoPowerUp, 0xFFFFFFFF);
    // Format 7 packet limits follow the speed.
    isoSpeed.onWrite = [this](Register& r, std::uint32_t w) {
        // Stored before the modes are told, because they were constructed with the address of this
        // register and not with its value.
        r.value = w;
        for (auto& m : format7_) m->followSpeed();
    };
    isoSpeed.onSet = [this](Register&) {
        for (auto& m : format7_) m->followSpeed();
    };
    // Without power control no bit is writable and the power bit stays set, so the power test in
    // the ISO_EN handler still lets transmission start.
    Register& power = space_.define(base_ + kCameraPower, kPresent, p.cameraPower ? kPresent : 0);
    if (p.cameraPower) {
        // A camera switched off stops transmitting.
        power.onWrite = [this](Register& r, std::uint32_t w) {
            r.value = w & kPresent;
            if (!(w & kPresent)) {
                if (Register* iso = space_.find(base_ + kIsoEn)) iso->value = 0;
            }
        };
    }
    Register& iso = space_.define(base_ + kIsoEn, 0, kPresent);
    iso.onWrite = [this](Register& r, std::uint32_t w) {
        // While the power is off the write is dropped; the switch-off has already cleared the bit,
        // and switching on again does not restore it.
        if (stored(kCameraPower) & kPresent) r.value = w & kPresent;
    };
    Register& save = space_.define(base_ + kMemorySave, 0);
    // The target comes from MEM_SAVE_CH, which must be written first: 0x20000000 there and then
    // 0x80000000 here saves to channel 2. Nothing is stored, so the bit reads back clear.
    save.onWrite = [this](Register&, std::uint32_t w) {
        if (w & kPresent) saveChannel(stored(kMemSaveCh) >> 28);
    };
    space_.define(base_ + kOneShot, 0, 0xC000FFFF);
    Register& saveCh = space_.define(base_ + kMemSaveCh, 0);
    saveCh.onWrite = [this](Register& r, std::uint32_t w) {
        // A channel the camera lacks leaves the earlier selection in place.
        if ((w >> 28) <= memoryChannels_) r.value = w & 0xF0000000;
    };
    Register& curCh = space_.define(base_ + kCurMemCh, 0);
    // loadChannel() writes this register itself, so a refused channel number never shows up in it.
    curCh.onWrite = [this](Register&, std::uint32_t w) {
        if ((w >> 28) <= memoryChannels_) loadChannel(w >> 28);
    };
    Register& error = space_.define(base_ + kVModeErrorStatus, 0);
    // Worked out on every read rather than stored, so it cannot fall behind the format, mode and
    // rate registers, whichever of them changed last.
    error.onRead = [this](const Register&) {
        return modeOffered(stored(kCurVFormat) >> 29, stored(kCurVMode) >> 29, stored(kCurVFrmRate) >> 29)
                   ? 0u
                   : kPresent;
    };
    Register& trigger = space_.define(base_ + kSoftwareTrigger, 0);
    // The camera takes a software trigger at once, so the bit reads back clear.
    trigger.onWrite = [this](Register&, std::uint32_t w) {
        // A running count, not a flag, so several triggers between two streamState() calls are not
        // lost.
        if (w & kPresent) ++counters_.softwareTriggers;
    };
    // The depth sits in the top byte: 8 bits reads as 0x08000000.
    space_.define(base_ + kDataDepth, (p.dataDepth & 0xFF) << 24);
}

// Decides from the profile's mode list and the Format 7 modes, not from the inquiry registers. The
// rate is ignored for Format 7; for a fixed mode, rate n must have bit 31 - n set in its rates, so
// rate 3 needs bit 28.
bool SimIidcCamera::modeOffered(std::uint32_t format, std::uint32_t mode, std::uint32_t rate) const {
    if (format == 7) {
        for (const auto& m : format7_) {
            if (m->mode() == mode) return true;
        }
        return false;
    }
    for (const auto& m : fixedModes_) {
        if (m.format == format && m.mode == mode) return (m.rates & (1u << (31 - rate))) != 0;
    }
    return false;
}

// Reads the raw value without the register's onRead handler, which lets handlers look at other
// registers freely. A register that does not exist counts as 0.
std::uint32_t SimIidcCamera::stored(std::uint32_t offset) const {
    const Register* r = space_.find(base_ + offset);
    return r != nullptr ? r->value : 0;
}

void SimIidcCamera::saveChannel(std::uint32_t channel) {
    // Channel 0 holds the factory defaults and cannot be overwritten.
    if (channel == 0 || channel > memoryChannels_) return;
    channels_[channel] = space_.savedSettings();
    // Marks the channel as the program's own, so captureFactoryDefaults() will not overwrite it.
    channelSaved_[channel] = true;
}

// The Format 7 modes are revalidated after the restore because their settings may have just
// changed under them. The channel number is written straight to the value, since going through its
// handler would start the load again.
void SimIidcCamera::loadChannel(std::uint32_t channel) {
    if (channel > memoryChannels_) return;
    space_.restoreSettings(channels_[channel]);
    for (auto& mode : format7_) mode->revalidate();
    if (Register* r = space_.find(base_ + kCurMemCh)) r->value = channel << 28;
}

// Takes the snapshot anew, for a caller that has changed settings since construction and wants
// them to be the defaults. Channels a program has saved keep their content.
void SimIidcCamera::captureFactoryDefaults() {
    std::lock_guard lock(mutex_);
    const auto settings = space_.savedSettings();
    channels_[0] = settings;
    for (std::size_t ch = 1; ch < channels_.size(); ++ch) {
        if (!channelSaved_[ch]) channels_[ch] = settings;
    }
}

// Keeps the newest kAccessLogLimit entries by dropping the oldest first. The address is the full
// 48-bit one: high 0xFFFF and low 0xF0000400 give 0xFFFFF0000400.
void SimIidcCamera::log(bool write, std::uint16_t high, std::uint32_t low, std::uint32_t value) {
    if (log_.size() >= kAccessLogLimit) log_.pop_front();
    log_.push_back({write, static_cast<std::uint64_t>(high) << 32 | low, value});
}

os::Status SimIidcCamera::readQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t& value) {
    std::lock_guard lock(mutex_);
    clock_.runDue();
    if (high != kCsrHigh) return os::status::GenFailure;
    const os::Status s = space_.read(low, value);
    // A failed read is logged too, with value 0, as long as the high address part was right.
    log(false, high, low, s == os::status::Success ? value : 0);
    return s;
}

os::Status SimIidcCamera::writeQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t value) {
    std::lock_guard lock(mutex_);
    clock_.runDue();
    // Logged before any check, so refused writes show as well, with the value as sent and not as
    // the register stored it.
    log(true, high, low, value);
    if (high != kCsrHigh) return os::status::GenFailure;
    return space_.write(low, value);
}

os::Status SimIidcCamera::readBlock(std::uint16_t high, std::uint32_t low, std::uint32_t* quadlets,
                                    std::uint32_t count) {
    std::lock_guard lock(mutex_);
    clock_.runDue();
    // A null buffer is accepted only for an empty block.
    if (high != kCsrHigh || (quadlets == nullptr && count != 0)) return os::status::GenFailure;
    const os::Status s = space_.readBlock(low, quadlets, count);
    if (s == os::status::Success) {
        // Logs one entry per quadlet, and only on success, so a failed block read leaves no entry,
        // unlike a failed quadlet read.
        for (std::uint32_t i = 0; i < count; ++i) log(false, high, low + 4 * i, quadlets[i]);
    }
    return s;
}

os::Status SimIidcCamera::writeBlock(std::uint16_t high, std::uint32_t low, const std::uint32_t* quadlets,
                                     std::uint32_t count) {
    std::lock_guard lock(mutex_);
    clock_.runDue();
    if (high != kCsrHigh || (quadlets == nullptr && count != 0)) return os::status::GenFailure;
    // Logged one by one before the write, so writesTo() finds a register written as part of a
    // block.
    for (std::uint32_t i = 0; i < count; ++i) log(true, high, low + 4 * i, quadlets[i]);
    return space_.writeBlock(low, quadlets, count);
}

std::vector<std::uint32_t> SimIidcCamera::configRom() const {
    std::lock_guard lock(mutex_);
    // What the ROM space holds now: a raw set through the register base may have patched a quadlet.
    const auto& data = romRegion_->data();
    return {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(rom_.size())};
}

RequestFaults SimIidcCamera::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void SimIidcCamera::setFaults(const RequestFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

// Uses up one planned error per call: with dataErrorReads at 2 it returns true twice, then false.
// Test and decrement share one lock, so two readers cannot take the same error.
bool SimIidcCamera::takeDataError() {
    std::lock_guard lock(mutex_);
    if (faults_.dataErrorReads == 0) return false;
    --faults_.dataErrorReads;
    return true;
}

void SimIidcCamera::setRegister(std::uint32_t offset, std::uint32_t value) {
    std::lock_guard lock(mutex_);
    clock_.runDue();
    // Unsigned addition wraps, so a large offset reaches addresses below base_, such as the config
    // ROM: with base_ at 0xF0F00000, offset 0xFF100400 lands on 0xF0000400. The set is not logged
    // as a bus access.
    const std::uint32_t address = base_ + offset;
    // An offset the camera does not have becomes a read-only register holding the value.
    if (!space_.set(address, value)) space_.define(address, value);
}

// An absent register and one holding 0 both give 0; hasRegister() tells them apart.
std::uint32_t SimIidcCamera::registerValue(std::uint32_t offset) const {
    std::lock_guard lock(mutex_);
    clock_.runDue();
    return space_.peek(base_ + offset).value_or(0);
}

bool SimIidcCamera::hasRegister(std::uint32_t offset) const {
    std::lock_guard lock(mutex_);
    return space_.peek(base_ + offset).has_value();
}

std::vector<Access> SimIidcCamera::accessLog() const {
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

// Gives the values oldest first, as far back as the bounded log still reaches.
std::vector<std::uint32_t> SimIidcCamera::writesTo(std::uint32_t offset) const {
    std::lock_guard lock(mutex_);
    const std::uint64_t address = static_cast<std::uint64_t>(kCsrHigh) << 32 | (base_ + offset);
    std::vector<std::uint32_t> values;
    for (const auto& a : log_) {
        if (a.write && a.address == address) values.push_back(a.value);
    }
    return values;
}

void SimIidcCamera::clearAccessLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void SimIidcCamera::setManualClock(bool manual) {
    std::lock_guard lock(mutex_);
    clock_.setManual(manual);
}

// Effects that fall due run inside this call, with the lock held.
void SimIidcCamera::advance(std::chrono::microseconds by) {
    std::lock_guard lock(mutex_);
    clock_.advance(by);
}

std::chrono::microseconds SimIidcCamera::now() const {
    std::lock_guard lock(mutex_);
    return clock_.now();
}

void SimIidcCamera::setOnePushDelay(std::chrono::microseconds delay) {
    std::lock_guard lock(mutex_);
    features_->setOnePushDelay(delay);
}

void SimIidcCamera::setValueSettingDelay(std::chrono::microseconds delay) {
    std::lock_guard lock(mutex_);
    valueSettingDelay_ = delay;
}

void SimIidcCamera::setClockOrigin(std::chrono::steady_clock::time_point origin) {
    std::lock_guard lock(mutex_);
    clock_.setOrigin(origin);
}

void SimIidcCamera::holdClock(std::optional<std::chrono::microseconds> at) {
    std::lock_guard lock(mutex_);
    clock_.hold(at);
}

namespace {
constexpr std::uint32_t kStateMagic = 0x5A535431;  // the layout's version
}

// Pending effects are functions and cannot be written as words, so a camera with some left is
// refused and out stays untouched. Settling runs them first, but effects that keep scheduling more
// can still leave the queue filled. importState() reads the words in exactly this order, so both
// must change together.
bool SimIidcCamera::exportState(std::vector<std::uint32_t>& out, bool settle) const {
    std::lock_guard lock(mutex_);
    clock_.runDue();
    if (settle) clock_.runAll();
    if (!clock_.idle()) return false;
    out.clear();
    out.push_back(kStateMagic);
    space_.exportValues(out);
    for (const auto& m : format7_) m->exportState(out);
    // 64-bit counters go out low word first: 0x100000002 becomes 2, then 1.
    out.push_back(static_cast<std::uint32_t>(counters_.softwareTriggers));
    out.push_back(static_cast<std::uint32_t>(counters_.softwareTriggers >> 32));
    out.push_back(static_cast<std::uint32_t>(counters_.retransmitRequests));
    out.push_back(static_cast<std::uint32_t>(counters_.retransmitRequests >> 32));
    out.push_back(counters_.lastRetransmitImage);
    out.push_back(static_cast<std::uint32_t>(channels_.size()));
    for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
        out.push_back(channelSaved_[ch] ? 1 : 0);
        out.push_back(static_cast<std::uint32_t>(channels_[ch].size()));
        for (const auto& [address, value] : channels_[ch]) out.insert(out.end(), {address, value});
    }
    return true;
}

// Words are applied as they are read, so a false return can leave part of the new state in place.
// The receiving camera needs the same number of memory channels and Format 7 modes as the
// exporting one.
bool SimIidcCamera::importState(const std::vector<std::uint32_t>& words) {
    std::lock_guard lock(mutex_);
    const std::uint32_t* at = words.data();
    const std::uint32_t* end = at + words.size();
    if (at == end || *at++ != kStateMagic || !space_.importValues(at, end)) return false;
    for (auto& m : format7_)
        if (!m->importState(at, end)) return false;
    // Five counter words and the channel count are read together below.
    if (end - at < 6) return false;
    counters_.softwareTriggers = at[0] | std::uint64_t{at[1]} << 32;
    counters_.retransmitRequests = at[2] | std::uint64_t{at[3]} << 32;
    counters_.lastRetransmitImage = at[4];
    if (at[5] != channels_.size()) return false;
    at += 6;
    for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
        if (end - at < 2) return false;
        channelSaved_[ch] = at[0] != 0;
        const std::uint32_t n = at[1];
        at += 2;
        // The 64-bit product keeps a huge count from wrapping: 0x80000000 pairs would come to 0
        // words in 32 bits and pass.
        if (static_cast<std::size_t>(end - at) < 2ull * n) return false;
        channels_[ch].clear();
        for (std::uint32_t i = 0; i < n; ++i, at += 2) channels_[ch][at[0]] = at[1];
    }
    // Whatever was pending here had already happened to the state just taken over.
    clock_.clearPending();
    // Words left over mean the layouts differ, which counts as failure.
    return at == end;
}

// Everything is gathered under one lock, so the fields belong to the same moment.
StreamState SimIidcCamera::streamState() const {
    std::lock_guard lock(mutex_);
    clock_.runDue();
    StreamState s;
    s.format = stored(kCurVFormat) >> 29;
    s.mode = stored(kCurVMode) >> 29;
    s.rate = stored(kCurVFrmRate) >> 29;
    s.isoEnabled = (stored(kIsoEn) & kPresent) != 0;
    s.isoChannelSpeed = stored(kIsoChannelSpeed);
    s.powerOn = (stored(kCameraPower) & kPresent) != 0;
    s.modeError = !modeOffered(s.format, s.mode, s.rate);
    for (const auto& m : format7_) {
        // Matched by mode number alone, so the region may be filled in while a fixed format is
        // current; s.format tells whether it applies.
        if (m->mode() == s.mode) s.format7 = m->region();
    }
    // A value of 0x82A30005 reads as trigger on, source 5, mode 3, parameter 5.
    const std::uint32_t trigger = stored(0x830);
    s.triggerOn = (trigger & (1u << 25)) != 0;
    s.triggerSource = (trigger >> 21) & 7;
    s.triggerMode = (trigger >> 16) & 0xF;
    s.triggerParameter = trigger & 0xFFF;
    s.softwareTriggers = counters_.softwareTriggers;
    s.retransmitRequests = counters_.retransmitRequests;
    s.lastRetransmitImage = counters_.lastRetransmitImage;
    return s;
}

}  // namespace sim

namespace sim {

// On failure the result is empty and the reason goes to error, which may be null.
std::vector<std::unique_ptr<SimIidcCamera>> makeIidcCameras(const std::string& profile, std::uint32_t serial,
                                                            std::uint32_t bus, const ProfileOptions& options,
                                                            const std::vector<std::uint32_t>* rawRom,
                                                            bool serialGiven, std::string* error) {
    std::vector<std::unique_ptr<SimIidcCamera>> cameras;
    auto profiles = builtInProfile(profile);
    if (profiles.empty()) {
        if (error != nullptr) *error = "unknown camera profile \"" + profile + "\"";
        return cameras;
    }
    // A profile of several cameras numbers them from `serial` up: the last must still be a 32-bit number.
    if (profiles.size() > 1 && serial > 0xFFFFFFFFu - (profiles.size() - 1)) {
        if (error != nullptr)
            *error = "serial number " + std::to_string(serial) + " is too large: the " + std::to_string(profiles.size()) +
                     " cameras of profile \"" + profile + "\" take serial numbers " + std::to_string(serial) + " to " +
                     std::to_string(serial) + " + " + std::to_string(profiles.size() - 1) + ", which do not fit 32 bits";
        return cameras;
    }
    std::uint32_t next = serial;
    for (auto& p : profiles) {
        // Set before construction, because the constructor reads the ROM faults from the profile's
        // options.
        p.options = options;
        cameras.push_back(std::make_unique<SimIidcCamera>(p, next++, bus, rawRom, serialGiven));
    }
    return cameras;
}

std::vector<std::unique_ptr<SimCamera>> makeProfileCameras(const std::string& profile, std::uint32_t serial,
                                                           const ProfileOptions& options,
                                                           std::string* error) {
    std::vector<std::unique_ptr<SimCamera>> out;
    // Uses bus 0 and no raw ROM, so the ROM is built from the profile. A failure above simply
    // yields an empty list here.
    for (auto& c : makeIidcCameras(profile, serial, 0, options, nullptr, true, error))
        out.push_back(std::move(c));
    return out;
}

std::vector<std::unique_ptr<SimCamera>> makeProfileCameras(const std::string& profile, std::uint32_t serial,
                                                           std::string* error) {
    return makeProfileCameras(profile, serial, ProfileOptions{}, error);
}

std::vector<std::string> profileNames() {
    return builtInProfileNames();
}

}  // namespace sim
