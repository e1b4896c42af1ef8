// ZYNCameraReg: the register part of a camera object. Every read and write of the camera's registers
// goes through it: it serialises one camera's requests with its access lock, forms the bus addresses,
// hands each request to the driver interface and reports every transfer as one bus event. One camera
// object has exactly one register part; the camera's other parts reach the registers through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <zyn/vistrel.h>

#include "core/events/zynmessagemanager.h"
#include "core/zynsingleton.h"
#include "os/status.h"
#include "os/sync.h"

class ZYNCameraReg {
  public:
    // The base before the camera's identity has been read.
    static constexpr std::uint32_t kUnreadBase = 0xDEADBEAF;
    static constexpr std::uint16_t kCsrHigh = 0xFFFF;
    static constexpr std::size_t kTextSize = 512;
    static constexpr os::Milliseconds kAccessWait{1000};

    // Creates the access lock and takes one user of the process's message manager.
    ZYNCameraReg();
    // Releases the message manager (the last user destroys it).
    virtual ~ZYNCameraReg();
    ZYNCameraReg(const ZYNCameraReg&) = delete;
    ZYNCameraReg& operator=(const ZYNCameraReg&) = delete;

    // Quadlets relative to the command register base (the address wraps at 32 bits). True on success.
    bool ReadQuadlet(std::uint32_t offset, std::uint32_t* value);
    bool WriteQuadlet(std::uint32_t offset, std::uint32_t value, bool broadcast);
    // Quadlets at absolute low addresses (high part 0xFFFF): 0 or the driver's system status;
    // WaitTimeout when the access lock could not be had.
    os::Status ReadQuadletAbsolute(std::uint32_t addressLow, std::uint32_t* value);
    os::Status WriteQuadletAbsolute(std::uint32_t addressLow, std::uint32_t value, bool broadcast);
    // Blocks at the caller's address: VistrelOk; VistrelTransferTimeout when the driver timed out
    // (121); VistrelBusTransferFailed for any other failure or when the access lock could not be had;
    // VistrelInvalidArgument for a null buffer.
    VistrelResult ReadBlock(std::uint32_t addressLow, std::uint16_t addressHigh, std::uint32_t* buffer,
                            std::uint32_t quadlets);
    VistrelResult WriteBlock(std::uint32_t addressLow, std::uint16_t addressHigh, const std::uint32_t* buffer,
                             std::uint32_t quadlets);

    char* GetCameraName() { return cameraName_; }

    // Set by the camera's identity (base, names) and initialisation (path, serial, bus, node).
    std::uint32_t commandBase() const { return commandBase_; }
    void setCommandBase(std::uint32_t base) { commandBase_ = base; }
    const char* devicePath() const { return devicePath_; }
    // Texts longer than their 511 characters are refused (false), never cut: a cut path names another device.
    bool setDevicePath(const char* path);
    bool setCameraName(const char* name);
    bool setVendorName(const char* name);
    const char* vendorName() const { return vendorName_; }
    std::uint32_t serialNumber() const { return serialNumber_; }
    void setSerialNumber(std::uint32_t serial) { serialNumber_ = serial; }
    std::uint32_t busIndex() const { return busIndex_; }
    void setBusIndex(std::uint32_t bus) { busIndex_ = bus; }
    std::uint16_t nodeId() const { return nodeId_; }
    void setNodeId(std::uint16_t node) { nodeId_ = node; }

    ZYNMessageManager& messenger() { return *messenger_; }

  private:
    enum class Transfer { Read, Write, ReadBlock, WriteBlock };
    // One driver request under the access lock, then its event. False when the lock was not had.
    bool transfer(Transfer kind, std::uint32_t low, std::uint16_t high, std::uint32_t* data,
                  std::uint32_t quadlets, bool broadcast, os::Status& status);
    static VistrelResult blockResult(os::Status status);

    std::uint32_t commandBase_ = kUnreadBase;
    char devicePath_[kTextSize] = {};
    char cameraName_[kTextSize] = {};
    char vendorName_[kTextSize] = {};
    std::uint32_t serialNumber_ = 0;
    std::uint32_t busIndex_ = 0;
    ZYNSingletonRef<ZYNMessageManager> messenger_;
    std::uint16_t nodeId_ = 0;
    // Taken once per request on every transfer, so its free path is one atomic exchange and its release
    // one store; a request that finds it taken looks again, yielding, until kAccessWait has passed.
    std::atomic<bool> accessBusy_{false};
};
