// One driver device as the system's device registry describes it: its path, instance identifier,
// registry properties, the driver values under its class key (driver file name and version among
// them), its kind and bus index. The bus enumeration keeps one per device; every camera object
// carries a copy of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/deviceregistry.h"

class ZYNDriverInfo {
  public:
    // The bus enumeration refuses longer paths and identifiers rather than cutting them.
    static constexpr std::size_t kMaxDevicePath = 2047;
    static constexpr std::size_t kMaxDeviceId = 1023;
    static constexpr std::string_view kClassKeyRoot = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

    ZYNDriverInfo() = default;
    virtual ~ZYNDriverInfo() = default;
    ZYNDriverInfo(const ZYNDriverInfo&) = default;
    ZYNDriverInfo& operator=(const ZYNDriverInfo&) = default;

    // Reads the node's registry properties and its class key's driver values. 0, or the system error
    // negated (an unknown node). A property or value the device lacks leaves its text empty.
    std::int32_t ReadDriverInfo(os::DeviceNodeId node);
    // The index of the host controller of the kind's controller class that has this device's
    // instance identifier among its children; kind 5: 0; none: -1.
    std::int32_t FindBusIndex(std::uint32_t kind) const;

    // The composed identifier of a camera behind an adapter: VENDOR&MODEL&<vendor id><chip id low>,
    // spaces as underscores, upper case.
    static std::string composeAdapterId(std::string_view vendor, std::string_view model,
                                        std::uint32_t vendorId, std::uint32_t chipIdLow);

    const std::string& getDriverName() const { return ntmpDriver; }
    const std::string& getDriverVersion() const { return driverVersion; }

    std::string devicePath;
    std::string deviceId;
    std::string setupClass;
    std::string classGuid;
    std::string deviceDesc;
    std::string driverKey;
    std::string enumeratorName;
    std::string manufacturer;
    std::string friendlyName;
    std::uint16_t nodeId = 0;
    std::uint32_t interfaceIndex = 0;
    std::uint32_t busIndex = 0;
    std::string classKeyPath;
    std::string ntmpDriver;
    std::string infPath;
    std::string providerName;
    std::string driverDate;
    std::string driverVersion;
    std::string matchingDeviceId;
    std::string driverDesc;
    std::string vendor;
    std::string classFriendlyName;
    os::DeviceNodeId deviceNode = os::kNoDeviceNode;
    std::uint32_t deviceKind = 0;
};
