// The listening end of a mailslot "\\.\mailslot\<name>": one listener per name among the user's
// processes (a second create fails with AlreadyExists until the first closes or its process dies),
// whole records up to kMaxMessageSize bytes, read in the order each sender sent them. Reads block
// with a time-out, or run overlapped: they complete later through an os::Overlapped and the
// caller's event, with the slot's read time-out (SemTimeout) or OperationAborted on cancel/close.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "os/device.h"
#include "os/mailslotring.h"
#include "os/status.h"
#include "os/sync.h"
#include "os/thread.h"

namespace os {

class MailslotServer {
  public:
    static constexpr std::uint32_t kMaxMessageSize = MailslotRing::kMaxMessage;
    static constexpr std::uint32_t kNoMessage = 0xFFFFFFFFu;

    MailslotServer() = default;
    ~MailslotServer();
    MailslotServer(const MailslotServer&) = delete;
    MailslotServer& operator=(const MailslotServer&) = delete;

    // InvalidParameter for a name without the "\\.\mailslot\" prefix; AlreadyExists when another
    // listener holds the name. Sets the last error.
    Status create(std::string_view name, Milliseconds readTimeout = kInfinite);
    bool isOpen() const { return ring_ != nullptr; }
    // Aborts pending reads and frees the name.
    void close();

    // One whole record. Without ov the read blocks for at most the slot's read time-out (then
    // SemTimeout); with ov it completes at once when a record is ready, else returns IoPending.
    // A buffer smaller than the next record gives InsufficientBuffer and leaves the record queued.
    Status read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead, Overlapped* ov = nullptr);
    Status read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead, Milliseconds timeout);
    // As Device::overlappedResult: checks completion first; IoIncomplete without wait.
    Status overlappedResult(Overlapped& ov, std::uint32_t* bytes, bool wait);
    // Completes every pending overlapped read with OperationAborted.
    Status cancelIo();
    // Only the read of ov (a reader about to free its buffer cancels its own read first);
    // NotFound when it is not pending. Once this returns, ov's buffer is no longer written.
    Status cancelIo(Overlapped& ov);
    // Size of the next record (kNoMessage when none) and how many are queued.
    Status info(std::uint32_t* nextSize, std::uint32_t* messageCount);
    // Records senders dropped because the slot was full (read too slowly) since it was created.
    std::uint64_t dropped() const { return ring_ ? ring_->dropped() : 0; }
    Status setReadTimeout(Milliseconds timeout);

    // "\\.\mailslot\<name>" → the file base for the slot ("<runtime dir>/mailslot-<name>"), the
    // name compared without case.
    static Status slotBase(std::string_view name, std::string& out);

  private:
    struct Request {
        void* buffer;
        std::uint32_t size;
        Overlapped* ov;
        MailslotRing::Clock::time_point deadline;
    };
    // Under mutex_: a ready record into the caller's buffer; IoPending when none.
    Status takeLocked(void* buffer, std::uint32_t size, std::uint32_t* bytesRead);
    void completer(std::stop_token stop);

    std::mutex mutex_;  // the ring's consumer side and the request queue
    std::condition_variable requestsChanged_;
    std::deque<Request> requests_;
    std::unique_ptr<MailslotRing> ring_;
    std::string ringPath_;
    int lockFd_ = -1;
    Milliseconds readTimeout_ = kInfinite;
    Thread completerThread_;
};

}  // namespace os
