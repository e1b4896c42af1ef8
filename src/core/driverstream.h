// The bus driver's stream requests: the one device handle a stream keeps open (overlapped), the
// isochronous start on a handle of its own, buffer submissions and their results, and the releases.
// Each returns the system status; 997 from a submission means the transfer is under way.
#pragma once

#include <cstdint>

#include "os/device.h"
#include "os/status.h"

os::Status DriverStreamOpen(const char* path, os::Device& out);
// Cancels the handle's outstanding transfers (a failure is ignored), then closes it.
void DriverStreamClose(os::Device& device);
// The 176-byte start request, in and out. Interface-GUID devices take none: success.
os::Status DriverStreamStart(const char* path, std::uint8_t* request);
// The 48-byte buffer request through the stream handle; interface-GUID devices (node field & 0xFFC0 ==
// 0x380) take an overlapped read of the request's byte count into its buffer instead.
os::Status DriverStreamBuffer(os::Device& device, std::uint8_t* request, os::Overlapped* ov);
os::Status DriverStreamWait(os::Device& device, os::Overlapped& ov, std::uint32_t* bytes, bool wait);
// The 8-byte release (not sent to interface-GUID devices), or the adapter's 44-byte channel release.
os::Status DriverStreamRelease(const char* path, std::uint8_t channel);
os::Status DriverStreamReleaseChannel(const char* path, std::uint16_t nodeId, std::uint8_t channel);
