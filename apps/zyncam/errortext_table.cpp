#include <cstdint>
#include <string>

#include "errortext.h"

namespace {

struct CodeText {
    std::uint32_t code;
    const char* name;
    const char* meaning;
};

const CodeText kResults[] = {
    {0, "Ok", "done"},
    {2, "AlreadyStarted", "the camera's stream runs; refused while it runs"},
    {5, "BusTransferFailed", "a block transfer, or a register write during the stream start, failed"},
    {8, "Failed", "a register access or driver request failed, no camera, or an inconsistent state"},
    {9, "InvalidArgument", "an index or value out of range, or an unknown property"},
    {12, "TransferFailed", "an image transfer could not be submitted or waited for"},
    {13, "DeviceRefused", "the driver or the device refused the request"},
    {14, "IsoStopFailed", "stopping the isochronous stream failed"},
    {15, "OutOfMemory", "the image buffers do not fit or could not be allocated"},
    {19, "NotSupported", "the camera lacks the feature"},
    {20, "NotInitialized", "no camera is bound"},
    {21, "NotStarted", "the stream is not started"},
    {22, "NoResources", "the driver is out of resources, or the mode has no frame size"},
    {23, "WrongCamera", "the camera does not suit the request, or the driver refused to stream"},
    {24, "UnknownMode", "the video mode, frame rate or pixel format is unknown or not offered"},
    {25, "CustomImageRejected", "the camera flagged the custom image values as invalid"},
    {28, "TransferUnsupported", "the driver does not support the buffer request"},
    {29, "TransferTimeout", "a block transfer timed out in the driver"},
    {31, "BufferTooSmall", "the array is too small for every camera"},
};

const CodeText kStatuses[] = {
    {0, "Success", "done"},
    {1, "InvalidFunction", "the device does not know the request"},
    {2, "FileNotFound", "no such device or file"},
    {5, "AccessDenied", "access is denied"},
    {6, "InvalidHandle", "the device handle is not valid"},
    {13, "InvalidData", "the data is not valid"},
    {21, "NotReady", "the device is not ready"},
    {23, "DataError", "a cyclic redundancy check failed"},
    {31, "GenFailure", "a device attached to the system does not work"},
    {87, "InvalidParameter", "a parameter is not valid"},
    {121, "SemTimeout", "the request timed out"},
    {122, "InsufficientBuffer", "the buffer is too small"},
    {183, "AlreadyExists", "it exists already"},
    {258, "WaitTimeout", "the wait timed out"},
    {259, "NoMoreItems", "there are no more items"},
    {995, "OperationAborted", "the request was aborted"},
    {996, "IoIncomplete", "the request has not completed"},
    {997, "IoPending", "the request is pending"},
    {1117, "IoDevice", "the device failed the request"},
    {1168, "NotFound", "the element was not found"},
    {1450, "NoSystemResources", "the system is out of resources"},
    {1630, "UnsupportedType", "the data is of a type that is not supported"},
    {1784, "InvalidUserBuffer", "the buffer is not valid"},
};

template <std::size_t N>
std::string describe(const CodeText (&table)[N], std::uint32_t code, const char* kind) {
    for (const CodeText& t : table)
        if (t.code == code) return std::string(t.name) + " (" + t.meaning + "), " + kind + " " + std::to_string(code);
    return std::string("an unknown code, ") + kind + " " + std::to_string(code);
}

}  // namespace

std::string cli::resultText(std::uint32_t code) {
    return describe(kResults, code, "error code");
}

std::string cli::systemText(std::uint32_t status) {
    return describe(kStatuses, status, "system error");
}
