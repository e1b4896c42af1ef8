/*
 * Binds a camera by serial number, runs a counted grab loop and prints the rate it reached.
 * addGrabCommand declares the options and, once the command runs, hands them to grab, which
 * initialises the context, starts it, and then grabs, optionally writes and releases one frame at
 * a time before stopping. writeImage does the file work and answers false on trouble, which ends
 * the loop with exit status 1. A frame must be written before it is released, because writeImage
 * reads the pixels straight from the image record.
 */
#include "grabcommand.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "cli.h"

#include "core/zyncameracontext.h"

namespace {

// An existing file is replaced only when overwriting was asked for (--force); errno EEXIST tells.
bool writeImage(ZYNCameraContext* ctx, const ImageRecord& image, const std::string& path, bool overwrite) {
    // The x in "wbx" makes fopen fail when the file exists, so the test and the creation are one
    // step.
    std::FILE* f = std::fopen(path.c_str(), overwrite ? "wb" : "wbx");
    if (!f) return false;
    bool ok = true;
    const int w = image.columns, h = image.rows;
    if (image.pixelFormat == PixelFormatMono8 || image.pixelFormat == PixelFormatMono16) {
        const bool wide = image.pixelFormat == PixelFormatMono16;
        // The maximum value tells a reader the sample size: 65535 means two bytes a sample, 255
        // one. Rows then go out one by one, since rowIncrement may be larger than the pixels of a
        // row.
        std::fprintf(f, "P5\n%d %d\n%d\n", w, h, wide ? 65535 : 255);
        // Sixteen-bit samples travel most significant byte first, as PGM wants them.
        for (int y = 0; y < h && ok; ++y)
            ok = std::fwrite(image.data + static_cast<std::size_t>(y) * image.rowIncrement, wide ? 2 : 1,
                             static_cast<std::size_t>(w), f) == static_cast<std::size_t>(w);
    } else {
        // Four bytes a pixel: 640 x 480 takes 1228800 bytes. The cast comes first so that the
        // product is computed in size_t.
        std::vector<std::uint8_t> bgru(static_cast<std::size_t>(w) * h * 4);
        ImageRecord out{};
        out.rows = h;
        out.columns = w;
        out.rowIncrement = w * 4;
        out.data = bgru.data();
        out.pixelFormat = PixelFormatBgru;
        // This return bypasses the fclose at the end, so the file is closed here.
        if (vistrelConvertImage(ctx, &image, &out) != VistrelOk) {
            std::fclose(f);
            return false;
        }
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * 3);
        for (int y = 0; y < h && ok; ++y) {
            const std::uint8_t* row = bgru.data() + static_cast<std::size_t>(y) * w * 4;
            for (int x = 0; x < w; ++x) {
                // BGRU holds blue first and PPM wants red first, so bytes 0 and 2 change places
                // and the fourth is dropped.
                rgb[3 * x] = row[4 * x + 2];
                rgb[3 * x + 1] = row[4 * x + 1];
                rgb[3 * x + 2] = row[4 * x];
            }
            ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
        }
    }
    // fclose stands first so that it runs even after a failed write; it also reports buffered data
    // that could not be flushed.
    return std::fclose(f) == 0 && ok;
}

int grab(unsigned long serial, unsigned long count, const char* outDir, bool overwrite) {
    ZYNCameraContext ctx;
    if (VistrelResult r = vistrelInitializeFromSerialNumber(&ctx, static_cast<std::uint32_t>(serial))) {
        cli::cannotBind(static_cast<std::uint32_t>(serial), r);
        return 1;
    }
    if (VistrelResult r = vistrelStartLockLatest(&ctx)) {
        std::fprintf(stderr, "zyncam: camera %lu could not start: %s\n", serial, cli::resultText(r).c_str());
        return 1;
    }
    // The clock starts after the camera has, so start-up is left out of the rate, while the time
    // spent writing files counts.
    const auto begin = std::chrono::steady_clock::now();
    int status = 0;
    unsigned long got = 0;
    for (; got < count; ++got) {
        ImageRecord image{};
        if (VistrelResult r = vistrelGrabImage(&ctx, &image, 5000)) {
            std::fprintf(stderr, "zyncam: frame %lu not received: %s\n", got, cli::resultText(r).c_str());
            status = 1;
            break;
        }
        if (outDir) {
            const bool grey = image.pixelFormat == PixelFormatMono8 || image.pixelFormat == PixelFormatMono16;
            // Named by the camera, so that cameras grabbing into one folder keep their own frames.
            char name[64];
            // Serial 7100001, frame 3, grey gives "/7100001-frame0003.pgm". Four digits are a
            // minimum; frame 12345 takes five.
            std::snprintf(name, sizeof name, "/%lu-frame%04lu.%s", serial, got, grey ? "pgm" : "ppm");
            if (!writeImage(&ctx, image, std::string(outDir) + name, overwrite)) {
                if (errno == EEXIST)
                    std::fprintf(stderr, "zyncam: %s%s exists; --force replaces it\n", outDir, name);
                else
                    std::fprintf(stderr, "zyncam: could not write %s%s: %s\n", outDir, name, std::strerror(errno));
                status = 1;
            }
        }
        // A failed write sets status instead of breaking at once, so that its frame is still
        // released here.
        vistrelReleaseImage(&ctx, &image);
        if (status) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    vistrelStop(&ctx);
    // A grab that failed before its first frame has no rate to tell; the error says why.
    if (status == 0 || got > 0)
        std::printf("%lu frames in %.3f s: %.2f frames/s\n", got, seconds, seconds > 0 ? got / seconds : 0.0);
    return status;
}

}  // namespace

void addGrabCommand(CLI::App& app) {
    struct Arguments {
        std::string serial, out;
        unsigned long count = 10;
        bool force = false;
    };
    // Parsing happens after this function returns, so the lambda's copy of the pointer keeps the
    // bound fields alive.
    auto a = std::make_shared<Arguments>();
    CLI::App* grab = app.add_subcommand(
        "grab", "Grabs frames and prints the frame rate.\n"
                "Starts the camera in lock-latest fashion, grabs frames and prints the frame rate reached;\n"
                "with --out, writes each frame into the folder as a PGM (grey) or PPM (colour) file named\n"
                "SERIAL-frameNNNN, and stops rather than replace a file that is there (unless --force).");
    cli::addSerial(*grab, a->serial);
    grab->add_option("--count", a->count, "how many frames (10 by default)")->check(CLI::Range(1ul, 1000000ul));
    grab->add_option("--out", a->out, "an existing folder for the frames")->check(CLI::ExistingDirectory);
    grab->add_flag("--force", a->force, "replace frame files that are already in the folder");
    grab->footer("Examples:\n  zyncam grab 7200001\n  zyncam grab 7100001 --count 5 --out .\n"
                 "  zyncam grab 7100001 --count 5 --out . --force");
    cli::onRun(*grab, [a] {
        // The :: is needed because the local variable grab hides the function.
        return ::grab(cli::toNumber32(a->serial), a->count, a->out.empty() ? nullptr : a->out.c_str(), a->force);
    });
}
