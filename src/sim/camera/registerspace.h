// The address map of one simulated camera: single registers with their own read and write behaviour,
// and memory regions (configuration ROM, look-up table data, flash window). Addresses are the low 32
// bits of the 0xFFFF high part. Not thread-safe: the camera's lock guards it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "os/status.h"

namespace sim {

struct Register {
    std::uint32_t value = 0;      // what a read returns, unless onRead computes it
    std::uint32_t writeMask = 0;  // bits a plain write changes; 0 = read-only (writes ignored)
    bool saved = false;           // part of the settings that memory channels save and restore
    std::function<std::uint32_t(const Register&)> onRead;
    // Replaces the plain masked store. Called for bus writes, also on read-only registers.
    std::function<void(Register&, std::uint32_t written)> onWrite;
    // Called after a raw set (bus files, tests, memory channel restore), to keep derived state in step.
    std::function<void(Register&)> onSet;
};

class MemoryRegion {
public:
    MemoryRegion(std::uint32_t start, std::size_t quadlets, bool writable, std::uint32_t fill)
        : start_(start), data_(quadlets, fill), writable_(writable) {}

    std::uint32_t start() const { return start_; }
    std::uint32_t end() const { return start_ + static_cast<std::uint32_t>(data_.size() * 4); }
    bool contains(std::uint32_t address) const {
        return address >= start_ && address - start_ < data_.size() * 4;
    }
    bool writable() const { return writable_; }
    std::vector<std::uint32_t>& data() { return data_; }
    const std::vector<std::uint32_t>& data() const { return data_; }

    // Called before reads (to load lazily) and after writes (to persist), with the quadlet range. A
    // write whose afterWrite fails fails with its status.
    std::function<void(MemoryRegion&)> beforeAccess;
    std::function<os::Status(MemoryRegion&, std::size_t first, std::size_t count)> afterWrite;

private:
    std::uint32_t start_;
    std::vector<std::uint32_t> data_;
    bool writable_;
};

class RegisterSpace {
public:
    // Defines (or redefines) the register at `address`.
    Register& define(std::uint32_t address, std::uint32_t value, std::uint32_t writeMask = 0,
                     bool saved = false);
    MemoryRegion& defineRegion(std::uint32_t start, std::size_t quadlets, bool writable,
                               std::uint32_t fill = 0);
    void remove(std::uint32_t address);

    bool mapped(std::uint32_t address) const;
    Register* find(std::uint32_t address);
    const Register* find(std::uint32_t address) const;

    // Bus accesses. Unmapped or misaligned addresses fail with GenFailure, as a camera's address error
    // does, and so do writes into a read-only region (the configuration ROM); writes to read-only
    // registers are ignored and succeed.
    os::Status read(std::uint32_t address, std::uint32_t& value);
    os::Status write(std::uint32_t address, std::uint32_t value);
    os::Status readBlock(std::uint32_t address, std::uint32_t* quadlets, std::uint32_t count);
    os::Status writeBlock(std::uint32_t address, const std::uint32_t* quadlets, std::uint32_t count);

    // Raw store of what a read returns, without write behaviour; false when unmapped.
    bool set(std::uint32_t address, std::uint32_t value);
    std::optional<std::uint32_t> peek(std::uint32_t address);

    // The saved settings, address to stored value.
    std::map<std::uint32_t, std::uint32_t> savedSettings() const;
    void restoreSettings(const std::map<std::uint32_t, std::uint32_t>& settings);

    // Every register value and region word, in a fixed order: the same layout in every camera built
    // the same way. Import stores raw values without hooks (derived state travels beside them) and
    // fails on a layout that does not match.
    void exportValues(std::vector<std::uint32_t>& out) const;
    bool importValues(const std::uint32_t*& at, const std::uint32_t* end);

private:
    MemoryRegion* regionAt(std::uint32_t address);

    std::unordered_map<std::uint32_t, Register> registers_;
    std::vector<std::unique_ptr<MemoryRegion>> regions_;
};

}  // namespace sim
