// The registry: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE keys (backslash paths, compared without
// case) holding string and 32-bit values, kept as .reg-style text files:
//   user   $ZYN_REGISTRY_USER, else $XDG_CONFIG_HOME/zynvistrel/user.reg (~/.config by default)
//   system $ZYN_REGISTRY_SYSTEM, else /etc/zynvistrel/system.reg
// Reads parse the file as it stands (a malformed line is skipped, never fatal); writes take a lock
// beside the file, re-read it, change only the lines of what they write (comments, the other root's
// keys, values of other types and unreadable lines stay), and replace it atomically (temporary file +
// rename). A UTF-16 file stays UTF-16 (one that would not come back byte for byte is refused for
// writing with InvalidData). A file that exists but cannot be read (no permission, a
// directory in its place, a fifo or device) makes reads and writes fail with AccessDenied or
// GenFailure, one larger than kMaxFileBytes with InvalidData (said once on standard error, with the
// path); a write never replaces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/status.h"

namespace os {

enum class Hive { CurrentUser, LocalMachine };

class Registry {
  public:
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} << 20;

    // FileNotFound for a missing key or value; UnsupportedType when the value has the other type.
    static Status getString(Hive hive, std::string_view key, std::string_view name, std::string& out);
    static Status getDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t& out);
    // Create the key (and its parents) as needed.
    static Status setString(Hive hive, std::string_view key, std::string_view name, std::string_view value);
    static Status setDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value);
    static Status deleteValue(Hive hive, std::string_view key, std::string_view name);
    static Status createKey(Hive hive, std::string_view key);
    // Removes the key with its subkeys.
    static Status deleteKey(Hive hive, std::string_view key);
    static bool keyExists(Hive hive, std::string_view key);

    static std::string filePath(Hive hive);
    static std::string_view rootName(Hive hive);
};

}  // namespace os
