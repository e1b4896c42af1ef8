// System status codes. The core's behaviour is written in terms of these well-known numbers, so they
// keep their values; a thread-local last error carries them the way the kernel's last error does.
#pragma once

#include <cstdint>

namespace os {

using Status = std::uint32_t;

namespace status {
constexpr Status Success = 0;
constexpr Status InvalidFunction = 1;
constexpr Status FileNotFound = 2;
constexpr Status AccessDenied = 5;
constexpr Status InvalidHandle = 6;
constexpr Status InvalidData = 13;
constexpr Status NotReady = 21;
constexpr Status DataError = 23;  // cyclic redundancy check
constexpr Status GenFailure = 31;
constexpr Status InvalidParameter = 87;
constexpr Status SemTimeout = 121;
constexpr Status InsufficientBuffer = 122;
constexpr Status AlreadyExists = 183;
constexpr Status WaitTimeout = 258;
constexpr Status NoMoreItems = 259;
constexpr Status OperationAborted = 995;
constexpr Status IoIncomplete = 996;
constexpr Status IoPending = 997;
constexpr Status IoDevice = 1117;
constexpr Status NotFound = 1168;
constexpr Status NoSystemResources = 1450;
constexpr Status UnsupportedType = 1630;
constexpr Status InvalidUserBuffer = 1784;
}  // namespace status

// The calling thread's last error.
Status lastError();
void setLastError(Status s);

}  // namespace os
