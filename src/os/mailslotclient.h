// The sending end of a mailslot. mailslotSend opens the slot, writes one whole record and closes
// it, as a sender does per record; behind it a process-wide cache keeps the slot's mapping, so a
// send costs a few atomic operations and, now and then, one system call to see the listener is
// alive. Nobody listening drops the record and says so (FileNotFound). A full ring makes the sender
// wait briefly for room, so a listener that keeps reading loses nothing; one that stopped reading
// costs one bounded wait, after which records are dropped (SemTimeout) until it reads again.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "os/status.h"
#include "os/sync.h"

namespace os {

class MailslotClient {
  public:
    // Longest wait for room in a full ring.
    static constexpr Milliseconds kSpaceWait{500};

    MailslotClient() = default;
    ~MailslotClient();
    MailslotClient(MailslotClient&&) noexcept;
    MailslotClient& operator=(MailslotClient&&) noexcept;

    // FileNotFound when nobody listens on the name; InvalidParameter for a malformed name.
    Status open(std::string_view name);
    bool isOpen() const { return slot_ != nullptr; }
    void close();
    // One whole record of at most MailslotServer::kMaxMessageSize bytes (else InvalidParameter).
    // FileNotFound once the listener has gone.
    Status write(const void* data, std::uint32_t size);

    struct Slot;

  private:
    std::shared_ptr<Slot> slot_;
};

// Opens, writes one record, closes; sets the last error.
Status mailslotSend(std::string_view name, const void* data, std::uint32_t size);
// Whether a listener holds the name now.
bool mailslotHasListener(std::string_view name);

}  // namespace os
