// One transfer between the camera's user data flash and memory (or a dump file), block by block on its
// own thread. Progress and the end are posted to the page's window; the page may cancel at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <zyn/vistrel.h>

namespace toolkit {
class MessageTarget;
}

class FlashTransfer {
  public:
    enum class Kind { Erase, Dump, Fill };
    enum class Outcome { Success, BlockFailed, FileFailed, Cancelled };
    // Posted messages: progress (wParam block done, lParam block count) and the end (wParam Outcome).
    static constexpr unsigned kProgressMessage = 0x8401;
    static constexpr unsigned kDoneMessage = 0x8402;

    FlashTransfer(Kind kind, ZYNCameraContext* camera, std::uint32_t address, std::uint32_t blockBytes,
                  std::uint32_t blocks, std::vector<std::uint32_t> data, std::string path);
    ~FlashTransfer();  // cancels and waits
    FlashTransfer(const FlashTransfer&) = delete;
    FlashTransfer& operator=(const FlashTransfer&) = delete;

    void start(std::shared_ptr<toolkit::MessageTarget> target);
    void cancel() { cancel_ = true; }
    void wait();
    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    // The flash content (after a dump) or what was written; valid once the end was posted.
    const std::vector<std::uint32_t>& data() const { return data_; }

    // Dump files hold the quadlets as the host keeps them in memory: least significant byte first.
    static std::vector<std::uint8_t> toBytes(const std::vector<std::uint32_t>& quadlets, std::size_t bytes);
    static void fromBytes(const std::vector<std::uint8_t>& bytes, std::vector<std::uint32_t>& quadlets);

  private:
    void run(std::shared_ptr<toolkit::MessageTarget> target);

    Kind kind_;
    ZYNCameraContext* camera_;
    std::uint32_t address_;
    std::uint32_t blockBytes_;
    std::uint32_t blocks_;
    std::vector<std::uint32_t> data_;
    std::string path_;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};
