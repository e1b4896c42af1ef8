// The shared-memory ring behind a mailslot: a file in the runtime directory (0600) mapped by the
// listener and by each sender. Fixed slots carry whole records; many senders reserve slots with a
// compare-and-swap on the tail, the one listener consumes in order, and futex words wake a sleeping
// listener (data) or senders waiting for room (space). The listener's process owns the file; the
// exclusivity lock beside it is the slot's mailslot server's business, not the ring's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "os/status.h"

namespace os {

class MailslotRing {
  public:
    static constexpr std::uint32_t kMaxMessage = 488;
    static constexpr std::uint32_t kCapacity = 4096;
    using Clock = std::chrono::steady_clock;

    ~MailslotRing();
    MailslotRing(const MailslotRing&) = delete;
    MailslotRing& operator=(const MailslotRing&) = delete;

    // Listener side, with the slot's lock held: supersedes a ring left at path (its senders see it
    // closed) and makes a fresh one.
    static Status create(const std::string& path, std::unique_ptr<MailslotRing>& out);
    // Sender side: FileNotFound when there is no ring, it is not listening, or it is malformed.
    static Status attach(const std::string& path, std::unique_ptr<MailslotRing>& out);

    bool listening() const;
    // getpid without a system call per record; refreshed in a forked child.
    static pid_t processId();
    // Listener: senders stop writing, and everyone waiting on the ring wakes.
    void markClosed();
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

    // --- sender ---
    enum class Push { Ok, Full, Lost };
    Push tryPush(const void* data, std::uint32_t size);
    // The two halves of tryPush: a slot for this sender (none when full), then its record.
    // Lost when the listener skipped the slot meanwhile, taking its sender for dead.
    std::optional<std::uint64_t> reserve();
    Push commit(std::uint64_t position, const void* data, std::uint32_t size);
    // Sleeps until room may have appeared, or the deadline.
    void waitForSpace(Clock::time_point deadline);
    // A sender that gave up on a full ring marks the listener's position, so later senders drop at
    // once instead of each waiting again until the listener moves.
    bool stalled() const;
    void markStalled();
    // A record a sender gave up on, counted where the listener sees it.
    void countDropped();
    std::uint64_t dropped() const;

    // --- listener (one consumer at a time; the caller serialises) ---
    // Size of the next whole record, or -1 when none is ready.
    std::int64_t nextSize();
    // Copies out and frees the next record; false when none is ready.
    bool pop(void* buffer, std::uint32_t* size);
    std::uint32_t count() const;
    // Sleeps until a record may be ready, the deadline, or wakeReaders().
    void waitForData(Clock::time_point deadline);
    void wakeReaders();

    struct Header;
    struct Slot;

  private:
    MailslotRing() = default;
    static Status map(int fd, std::size_t size, std::unique_ptr<MailslotRing>& out);
    Slot& slot(std::uint64_t position) const;
    // A slot reserved by a sender that died before finishing it would stop the ring; it is skipped
    // once its sender is gone (or has not even claimed it for a long time).
    bool reapStuck(std::uint64_t head);

    void* base_ = nullptr;
    std::size_t size_ = 0;
    Header* header_ = nullptr;
    Slot* slots_ = nullptr;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    // Consumer-local: since when the head slot has been reserved but not published.
    std::uint64_t stuckHead_ = ~0ull;
    Clock::time_point stuckSince_{};
};

}  // namespace os
