// The bus driver over the kernel's firewire stack: every /dev/fwN whose configuration ROM holds an
// IIDC unit directory becomes an image-class camera device with its own path, under a host
// controller node per card; the driver's control requests on those paths are answered with the
// kernel's ioctls (transactions, speeds, the kernel's ROM copy, the local node's topology map,
// isochronous resources and receive contexts). A watcher follows bus resets and hot-plug and reports
// them as the system reports device changes. Reached only through the OS layer's device I/O.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "linuxfw/descriptor.h"
#include "linuxfw/isostream.h"
#include "os/device.h"

namespace linuxfw {

// The IIDC unit directory's specifier.
constexpr std::uint32_t kIidcSpecifier = 0x00A02D;

struct FwCamera {
    int index = -1;  // /dev/fw<index>
    std::uint32_t card = 0;
    std::uint64_t guid = 0;
    std::vector<std::uint32_t> rom;
    std::string vendor, model;
    std::string instanceId, path;
    bool present = true;
    std::uint16_t nodeId = 0xFFFF;
};

// A /dev/fw* node the process may not open, with the errno.
struct DeniedNode {
    int index = -1;
    int error = 0;
};

class LinuxFwDriver : public os::DeviceDriver {
  public:
    static constexpr const char* kOwner = "zynlinuxfw";

    explicit LinuxFwDriver(Kernel& kernel = Kernel::system());
    ~LinuxFwDriver() override;

    bool handles(std::string_view path) const override;
    os::Status open(std::string_view path, const os::OpenFlags& flags,
                    std::unique_ptr<os::DeviceFile>& out) override;

    // A camera that arrived (true) or left (false) since the scan before.
    using CameraChange = std::pair<FwCamera, bool>;
    // Looks at /dev/fw* again; returns true when the set of cameras changed, and what changed.
    bool scan(std::vector<CameraChange>* changes = nullptr);
    std::vector<FwCamera> cameras() const;
    std::vector<DeniedNode> denied() const;
    // Registers with the OS layer, fills the device registry (unless told not to) and starts the
    // watcher; and back.
    void install(bool withRegistry = true);
    void uninstall();
    // Ends the watcher: bus changes are no longer followed.
    void stopWatching();
    void fillRegistry();

    os::Status control(const std::string& path, std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize,
                       void* out, std::uint32_t outSize, std::uint32_t* bytes);
    os::Status submitBuffer(const std::string& path, const void* handle, std::uint8_t* request,
                            os::Overlapped* ov);
    void cancel(const std::string& path, const void* handle);
    // Broken frames (packets lost) of the camera's stream so far.
    std::uint64_t brokenFrames(const std::string& path) const;

  private:
    friend class LinuxDeviceFile;
    struct Node;
    struct Card {
        int localIndex = -1;
        std::uint32_t nodeCount = 1;
        std::uint32_t generation = 0;
        std::uint16_t localNodeId = 0xFFC0;
    };

    Node* find(std::string_view path) const;
    // What a device file of the node asks: the node was found once, when the file was opened.
    os::Status control(Node& n, std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* bytes);
    // A transaction to /dev/fw<index> through a descriptor of the node's pool.
    std::uint32_t transact(Node& n, std::uint32_t tcode, std::uint64_t offset, std::uint8_t* data,
                           std::uint32_t length, bool broadcast);
    os::Status asyncRequest(Node& n, bool write, const std::uint8_t* in, std::uint32_t inSize, void* out,
                            std::uint32_t outSize, std::uint32_t* bytes);
    os::Status busInfo(Node& n, const std::uint8_t* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                       std::uint32_t* bytes);
    std::vector<std::uint32_t> topologyMap(Node& n);
    void watch();
    // Opens the watcher's descriptors; true when a reset came after the last scan.
    bool openLocals();
    void stopStreams();

    Kernel& kernel_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Node>> nodes_;  // cameras stay once seen: their paths stay valid
    std::map<std::uint32_t, Card> cards_;
    std::vector<DeniedNode> denied_;
    bool installed_ = false;
    bool registry_ = true;
    std::atomic<bool> stop_{false};
    std::vector<Descriptor> locals_;  // the watcher's
    bool missedReset_ = false;
    std::thread watcher_;
};



}  // namespace linuxfw
