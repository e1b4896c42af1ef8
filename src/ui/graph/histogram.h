// Pixel value counting and the statistics of one channel's counts: the histogram page's arithmetic,
// on plain buffers so it can be checked and measured without a window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace graph {

class Histogram {
  public:
    enum Channel { Grey, Red, Green, Blue, Hue, Saturation, Lightness, kChannels };
    using Counts = std::array<std::uint32_t*, kChannels>;  // null: that channel is not counted

    // Adds one count per byte: grey[byte].
    static void countBytes(const std::uint8_t* data, std::size_t bytes, std::uint32_t* grey);
    // Adds one count per 16-bit value, low byte first: grey[value] (65536 bins).
    static void countWords(const std::uint8_t* data, std::size_t values, std::uint32_t* grey);
    // Adds the counts of pixels blue, green, red, unused bytes: grey, red, green, blue into 256 bins each,
    // and with hsl also hue, saturation and lightness. Null entries are skipped.
    static void countBgru(const std::uint8_t* data, std::size_t pixels, const Counts& counts, bool hsl);

    struct HslIndex {
        int hue;
        int saturation;
        int lightness;
    };
    static HslIndex hsl(int red, int green, int blue, int bins = 256);
    static int greyOf(int red, int green, int blue) { return (3 * red + 6 * green + blue) / 10; }

    // The six texts of the statistics fields: value range, mean, median, % before, % after, % contained.
    // counts null: no channel is chosen. Start and end -1: no selection; end -1: a selection begun.
    struct Statistics {
        std::string valueRange = "n/a";
        std::string mean = "n/a";
        std::string median = "n/a";
        std::string before = "n/a";
        std::string after = "n/a";
        std::string contained = "n/a";
    };
    static Statistics statistics(const std::uint32_t* counts, int bins, int selectionStart, int selectionEnd);

    // countBytes on the calling thread alone (the counting of one slice; the calls above spread large
    // images over the slice pool and add up the slices' tables).
    static void countBytesHere(const std::uint8_t* data, std::size_t bytes, std::uint32_t* grey);

  private:
    static void countWordsHere(const std::uint8_t* data, std::size_t values, std::uint32_t* grey);
    static void countBgruHere(const std::uint8_t* data, std::size_t pixels, const Counts& counts, bool hsl);

    // Hue index by sector (maximum in red, green, blue), range (max - min) and the sector's difference
    // + 255; saturation index by maximum and minimum.
    struct HslTables {
        std::uint8_t hue[3][256][511];
        std::uint8_t saturation[256][256];
    };
    static const HslTables& hslTables();
    static int hueIndex(int offset, int diff, int range, int bins);
    static int saturationIndex(int mx, int mn);
};

}  // namespace graph
