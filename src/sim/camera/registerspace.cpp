#include "sim/camera/registerspace.h"

#include <algorithm>

namespace sim {

Register& RegisterSpace::define(std::uint32_t address, std::uint32_t value, std::uint32_t writeMask,
                                bool saved) {
    // Redefining an address resets the whole entry, hooks included, so callers attach hooks to the
    // returned reference afterwards. That reference survives later definitions, because
    // unordered_map never moves its elements, but not remove() of the same address.
    Register& r = registers_[address];
    r = Register{};
    r.value = value;
    r.writeMask = writeMask;
    r.saved = saved;
    return r;
}

MemoryRegion& RegisterSpace::defineRegion(std::uint32_t start, std::size_t quadlets, bool writable,
                                          std::uint32_t fill) {
    // Each region has its own allocation, so the returned reference stays valid when the vector
    // grows.
    regions_.push_back(std::make_unique<MemoryRegion>(start, quadlets, writable, fill));
    return *regions_.back();
}

void RegisterSpace::remove(std::uint32_t address) {
    registers_.erase(address);
}

MemoryRegion* RegisterSpace::regionAt(std::uint32_t address) {
    for (auto& region : regions_) {
        // Where regions overlap, the one defined first wins.
        if (region->contains(address)) return region.get();
    }
    return nullptr;
}

Register* RegisterSpace::find(std::uint32_t address) {
    auto it = registers_.find(address);
    return it == registers_.end() ? nullptr : &it->second;
}

const Register* RegisterSpace::find(std::uint32_t address) const {
    auto it = registers_.find(address);
    return it == registers_.end() ? nullptr : &it->second;
}

bool RegisterSpace::mapped(std::uint32_t address) const {
    if (address % 4 != 0) return false;
    if (registers_.count(address) != 0) return true;
    for (const auto& region : regions_) {
        if (region->contains(address)) return true;
    }
    return false;
}

os::Status RegisterSpace::read(std::uint32_t address, std::uint32_t& value) {
    if (address % 4 != 0) return os::status::GenFailure;
    if (Register* r = find(address)) {
        value = r->onRead ? r->onRead(*r) : r->value;
        return os::status::Success;
    }
    if (MemoryRegion* region = regionAt(address)) {
        // The hook may fill the data, so it must run before the quadlet is fetched.
        if (region->beforeAccess) region->beforeAccess(*region);
        // Byte distance to quadlet index: with a start of 0xF0000400, address 0xF0000408 gives
        // index 2.
        value = region->data()[(address - region->start()) / 4];
        return os::status::Success;
    }
    return os::status::GenFailure;
}

os::Status RegisterSpace::write(std::uint32_t address, std::uint32_t value) {
    return writeBlock(address, &value, 1);
}

os::Status RegisterSpace::readBlock(std::uint32_t address, std::uint32_t* quadlets, std::uint32_t count) {
    // Check the whole range first so a failing block has no partial effect.
    for (std::uint64_t i = 0; i < count; ++i) {
        // Computed in 64 bits so a range running past the top cannot wrap to low addresses: from
        // 0xFFFFFFFC, the second quadlet is 0x100000000 and fails the check.
        const std::uint64_t a = address + 4 * i;
        if (a > 0xFFFFFFFCull || !mapped(static_cast<std::uint32_t>(a))) return os::status::GenFailure;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t a = address + 4 * i;
        MemoryRegion* region = find(a) ? nullptr : regionAt(a);
        if (region != nullptr) {
            // Copy the run that lies in this region at once.
            if (region->beforeAccess) region->beforeAccess(*region);
            const std::size_t first = (a - region->start()) / 4;
            // The run ends at the request's end or the region's, whichever comes first. With count
            // 10, i = 2 and first = 96 in a 100-quadlet region, n is min(8, 4) = 4.
            std::size_t n = std::min<std::size_t>(count - i, region->data().size() - first);
            for (std::size_t k = 0; k < n; ++k) quadlets[i + k] = region->data()[first + k];
            // One less than the run, since the loop's own increment adds the last step.
            i += static_cast<std::uint32_t>(n) - 1;
            continue;
        }
        read(a, quadlets[i]);
    }
    return os::status::Success;
}

os::Status RegisterSpace::writeBlock(std::uint32_t address, const std::uint32_t* quadlets,
                                     std::uint32_t count) {
    // A read-only region (the configuration ROM) answers a write as a camera does: an address error,
    // and nothing of the block is taken.
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t a = address + 4 * i;
        if (a > 0xFFFFFFFCull || !mapped(static_cast<std::uint32_t>(a))) return os::status::GenFailure;
        if (find(static_cast<std::uint32_t>(a)) == nullptr && !regionAt(static_cast<std::uint32_t>(a))->writable())
            return os::status::GenFailure;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t a = address + 4 * i;
        if (Register* r = find(a)) {
            if (r->onWrite) {
                r->onWrite(*r, quadlets[i]);
            } else {
                r->value = (r->value & ~r->writeMask) | (quadlets[i] & r->writeMask);
            }
            continue;
        }
        MemoryRegion* region = regionAt(a);
        if (region->beforeAccess) region->beforeAccess(*region);
        const std::size_t first = (a - region->start()) / 4;
        std::size_t n = std::min<std::size_t>(count - i, region->data().size() - first);
        for (std::size_t k = 0; k < n; ++k) region->data()[first + k] = quadlets[i + k];
        if (region->afterWrite) {
            if (const os::Status s = region->afterWrite(*region, first, n)) return s;
        }
        i += static_cast<std::uint32_t>(n) - 1;
    }
    return os::status::Success;
}

// Ignores writeMask and a region's writable flag. Registers get onSet instead of onWrite, while
// regions still run both of their hooks.
bool RegisterSpace::set(std::uint32_t address, std::uint32_t value) {
    if (Register* r = find(address)) {
        r->value = value;
        if (r->onSet) r->onSet(*r);
        return true;
    }
    if (MemoryRegion* region = regionAt(address)) {
        if (address % 4 != 0) return false;
        if (region->beforeAccess) region->beforeAccess(*region);
        const std::size_t index = (address - region->start()) / 4;
        region->data()[index] = value;
        // False can also mean that afterWrite failed, in which case the quadlet is already stored.
        return !region->afterWrite || region->afterWrite(*region, index, 1) == os::status::Success;
    }
    return false;
}

std::optional<std::uint32_t> RegisterSpace::peek(std::uint32_t address) {
    std::uint32_t value = 0;
    // Goes through read(), so onRead and beforeAccess run as they do for a bus read.
    if (read(address, value) != os::status::Success) return std::nullopt;
    return value;
}

std::map<std::uint32_t, std::uint32_t> RegisterSpace::savedSettings() const {
    std::map<std::uint32_t, std::uint32_t> settings;
    for (const auto& [address, r] : registers_) {
        // Takes the stored value, not what onRead would compute.
        if (r.saved) settings[address] = r.value;
    }
    return settings;
}

void RegisterSpace::restoreSettings(const std::map<std::uint32_t, std::uint32_t>& settings) {
    // Raw values first, then the hooks, so a hook sees every restored neighbour.
    for (const auto& [address, value] : settings) {
        // Addresses that no longer have a register are skipped, and writeMask does not apply.
        if (Register* r = find(address)) r->value = value;
    }
    for (const auto& [address, value] : settings) {
        if (Register* r = find(address); r != nullptr && r->onSet) r->onSet(*r);
    }
}

void RegisterSpace::exportValues(std::vector<std::uint32_t>& out) const {
    std::vector<std::uint32_t> addresses;
    addresses.reserve(registers_.size());
    for (const auto& entry : registers_) addresses.push_back(entry.first);
    // The hash map's iteration order is unspecified, so sorting is what makes the layout
    // repeatable.
    std::sort(addresses.begin(), addresses.end());
    // Layout: register count, address and value pairs, region count, then start, size and data per
    // region. Two registers and one region of 3 quadlets take 1 + 4 + 1 + 2 + 3 = 11 words.
    out.push_back(static_cast<std::uint32_t>(addresses.size()));
    for (std::uint32_t a : addresses) out.insert(out.end(), {a, registers_.at(a).value});
    out.push_back(static_cast<std::uint32_t>(regions_.size()));
    for (const auto& region : regions_) {
        if (region->beforeAccess) region->beforeAccess(*region);  // a lazily loaded region as it really is
        out.insert(out.end(), {region->start(), static_cast<std::uint32_t>(region->data().size())});
        out.insert(out.end(), region->data().begin(), region->data().end());
    }
}

// Advances the caller's `at` past what it consumed, so further data can follow in the same buffer.
// Values stored before a failed check are not rolled back.
bool RegisterSpace::importValues(const std::uint32_t*& at, const std::uint32_t* end) {
    auto take = [&](std::uint32_t& v) {
        if (at == end) return false;
        v = *at++;
        return true;
    };
    std::uint32_t count = 0;
    // The 64-bit product keeps a huge count from wrapping: 0x80000000 pairs would come to 0 words
    // in 32 bits.
    if (!take(count) || static_cast<std::size_t>(end - at) < 2ull * count) return false;
    for (std::uint32_t i = 0; i < count; ++i, at += 2) {
        Register* r = find(at[0]);
        if (r == nullptr) r = &define(at[0], 0);  // a raw set made it: read-only, as setRegister makes it
        r->value = at[1];
    }
    std::uint32_t regions = 0;
    // Unlike registers, regions are never created here; number, definition order, starts and sizes
    // must all match.
    if (!take(regions) || regions != regions_.size()) return false;
    for (auto& region : regions_) {
        std::uint32_t start = 0, size = 0;
        if (!take(start) || !take(size) || start != region->start() || size != region->data().size() ||
            static_cast<std::size_t>(end - at) < size)
            return false;
        std::copy(at, at + size, region->data().begin());
        at += size;
    }
    return true;
}

}  // namespace sim
