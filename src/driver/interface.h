// The driver interface: one function per bus driver request. Each opens the device path, builds the
// request buffer field by field, sends it, closes the device and returns the system status (0 on
// success, 87 for a missing path or pointer, else the driver's error). No state is kept.
#pragma once

#include <cstdint>
#include <vector>

#include "os/status.h"

// True for paths of the bus driver's own interface class (addressed without node identifiers).
bool DriverIsInterfaceGuidPath(const char* path);

// Quadlets in host order. A quadlet read that meets data error 23 is sent again, up to 10 more times.
os::Status DriverReadQuadlet(const char* path, std::uint16_t nodeId, std::uint32_t addressLow,
                             std::uint16_t addressHigh, std::uint32_t* value, bool nodeAddressing);
os::Status DriverWriteQuadlet(const char* path, std::uint16_t nodeId, std::uint32_t addressLow,
                              std::uint16_t addressHigh, std::uint32_t value, bool broadcast);
// Blocks above kDriverMaxBlockQuadlets are refused with 87.
constexpr std::uint32_t kDriverMaxBlockQuadlets = 1u << 20;
os::Status DriverReadBlock(const char* path, std::uint16_t nodeId, std::uint32_t addressLow,
                           std::uint16_t addressHigh, std::uint32_t* buffer, std::uint32_t quadlets);
os::Status DriverWriteBlock(const char* path, std::uint16_t nodeId, std::uint32_t addressLow,
                            std::uint16_t addressHigh, const std::uint32_t* buffer, std::uint32_t quadlets);

os::Status DriverGetNodeId(const char* path, std::uint16_t* nodeId);
// In: the camera's node identifier; out: its maximum speed value (1 = S100 .. 32 = S3200).
os::Status DriverGetMaxSpeed(const char* path, std::uint32_t* inNodeIdOutSpeed);
os::Status DriverSetAsyncSpeed(const char* path, std::int32_t speed);

// Two calls: with no text buffers the text capacities are returned in the size arguments; with
// buffers (their capacities in the size arguments) the ROM's command register offset (bytes from
// 0xF0000000), vendor id, chip id low and the two texts. 1117: no command register base; 13: a text
// leaf too short to hold text. Output pointers other than the sizes may be null.
os::Status DriverGetConfigRomParts(const char* path, std::uint16_t nodeId, std::uint32_t* commandOffset,
                                   std::uint32_t* vendorId, std::uint32_t* chipIdLow, char* vendorText,
                                   char* modelText, std::uint32_t* vendorTextSize,
                                   std::uint32_t* modelTextSize);

// A bus information request of requestSize bytes (its payload length must fit). 122 when the
// driver reports a non-zero status.
os::Status DriverReadBusInfo(const char* path, std::uint8_t* request, std::uint32_t requestSize);
// The TOPOLOGY_MAP of the device's bus through the bus information request: the map's quadlets after
// its length quadlet, as many as its length says and the reply holds.
os::Status DriverReadTopologyMap(const char* path, std::vector<std::uint32_t>& map);

os::Status DriverEnumerateAdapterNode(std::uint8_t index, const char* path, std::uint16_t* nodeId);
os::Status DriverGetAdapterBusInfo(const char* path, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c);
os::Status DriverReadPhyRegister(const char* path, std::uint16_t nodeId, std::uint32_t page,
                                 std::uint32_t port, std::uint32_t reg, std::uint32_t* value);
// The 44-byte processor register request, in and out; acts on the calling thread's processor.
os::Status DriverReadProcessorRegister(const char* path, std::uint8_t* request);
os::Status DriverWriteProcessorRegister(const char* path, std::uint8_t* request);

// The configuration ROM details of node `node` on the device's bus: chip id low, vendor and model
// texts. Length arguments: in, the buffer's size; out, the needed size (null buffer, or 13 when too
// small) or the number of characters copied.
os::Status DriverReadNodeDescription(const char* path, std::uint32_t node, double* chipIdLow, char* vendor,
                                     std::uint32_t* vendorLength, char* model, std::uint32_t* modelLength);
