// Flash dump files of any content and length, taken in as the Memory Storage page takes them: refused
// when longer than the flash, else read into the flash image (erased bytes stay all ones) and written
// to a simulated camera's user flash block by block; then dumped back to a file, which must hold the
// same bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "sim/driver/testbus.h"
#include "ui/pages/flashtransfer.h"
#include "ui/pages/memstoragedlgpage.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

struct Flash {
    std::unique_ptr<sim::TestBus> bus;
    std::unique_ptr<ZYNCameraContext> ctx;
    std::uint32_t blockBytes = 0;
    std::uint32_t blocks = 0;
    std::uint32_t address = 0;
    std::string dumpPath;
};

// One camera for the whole run; its flash file lives in a directory of this process's own.
Flash& flash() {
    static Flash* f = [] {
        auto* made = new Flash;
        const char* tmp = std::getenv("ZYN_TEST_TMP");
        std::string root = tmp && *tmp ? tmp : "/tmp";
        mkdir(root.c_str(), 0700);
        std::string pattern = root + "/fuzzflash-XXXXXX";
        check(mkdtemp(pattern.data()) != nullptr);
        setenv("ZYN_SIM_FLASH_DIR", pattern.c_str(), 1);
        made->dumpPath = pattern + "/dump.bin";
        made->bus =
            std::make_unique<sim::TestBus>(std::initializer_list<sim::CameraChoice>{{"colour-f7", 4242}});
        // The test bus records every request for tests to inspect; over a whole fuzzing run that record
        // would only grow.
        made->bus->driver().setRequestLogging(false);
        made->ctx = std::make_unique<ZYNCameraContext>();
        check(made->ctx->busMaster->Refresh() == 0);
        check(vistrelInitializeFromSerialNumber(made->ctx.get(), 4242) == VistrelOk);
        std::uint32_t reg = 0, offset = 0;
        check(vistrelReadRegister(made->ctx.get(), CMemStorageDlgPage::kFlashData, &reg) == VistrelOk);
        check(vistrelReadRegister(made->ctx.get(), CMemStorageDlgPage::kFlashOffset, &offset) == VistrelOk);
        check(CMemStorageDlgPage::flashGeometry(reg, made->blockBytes, made->blocks));
        made->address = 0xF0000000u + 4u * offset;
        return made;
    }();
    return *f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)flash();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Flash& f = flash();
    const std::size_t bytes = static_cast<std::size_t>(f.blockBytes) * f.blocks;
    if (size > bytes) return 0;  // "File is too big to fit in flash!": refused before anything is written
    const std::vector<std::uint8_t> file(data, data + size);
    std::vector<std::uint32_t> image(bytes / 4, 0xFFFFFFFFu);
    FlashTransfer::fromBytes(file, image);
    const std::vector<std::uint8_t> back = FlashTransfer::toBytes(image, bytes);
    check(size == 0 || std::memcmp(file.data(), back.data(), size) == 0);
    static const std::vector<std::uint8_t> erased(bytes, 0xFF);
    check(std::memcmp(back.data() + size, erased.data(), bytes - size) == 0);
    // Fewer quadlets than the file fills: what does not fit is left out, nothing is written past them.
    std::vector<std::uint32_t> shorter(size / 8, 0);
    FlashTransfer::fromBytes(file, shorter);

    // The camera keeps a log of every access; each input starts it afresh so that memory stays flat.
    f.bus->camera(0).clearAccessLog();
    {
        FlashTransfer fill(FlashTransfer::Kind::Fill, f.ctx.get(), f.address, f.blockBytes, f.blocks, image,
                           {});
        fill.start(nullptr);
        fill.wait();
    }
    // Dumped back: the flash holds the image, and the file its bytes in the same order.
    unlink(f.dumpPath.c_str());
    FlashTransfer dump(FlashTransfer::Kind::Dump, f.ctx.get(), f.address, f.blockBytes, f.blocks,
                       std::vector<std::uint32_t>(bytes / 4, 0), f.dumpPath);
    dump.start(nullptr);
    dump.wait();
    check(dump.data() == image);
    std::vector<std::uint8_t> dumped(bytes + 1);
    std::FILE* in = std::fopen(f.dumpPath.c_str(), "rb");
    check(in != nullptr);
    const std::size_t got = std::fread(dumped.data(), 1, dumped.size(), in);
    std::fclose(in);
    check(got == bytes && std::memcmp(dumped.data(), back.data(), bytes) == 0);
    f.bus->camera(0).clearAccessLog();
    return 0;
}
