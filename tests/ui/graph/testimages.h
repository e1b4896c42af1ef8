// Small exact images for the graph tests: an image record over bytes the test owns.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <zyn/vistrel.h>

// Each factory sizes a zero-filled byte vector, describes it in the record and, apart from the
// plain one, fills the pixels from a callback that takes row and column. The record's data pointer
// refers into the vector of the same object, so a copy has to point its record at its own bytes.
// Because the copy operations are declared here, the type has no implicit move, and a move request
// makes a copy too.
struct TestImage {
    std::vector<std::uint8_t> bytes;
    ImageRecord record{};

    TestImage() = default;
    TestImage(const TestImage& o) : bytes(o.bytes), record(o.record) {
        // A plain member copy would leave this pointing into the source's vector, which dangles
        // once the source is gone.
        record.data = bytes.empty() ? nullptr : bytes.data();
    }
    TestImage& operator=(const TestImage& o) {
        bytes = o.bytes;
        record = o.record;
        record.data = bytes.empty() ? nullptr : bytes.data();
        return *this;
    }

    const ImageRecord* get() const { return &record; }

    static TestImage make(int rows, int columns, int rowIncrement, std::uint32_t format) {
        TestImage t;
        // The increment is in bytes and includes padding, and padding bytes keep this 0.
        t.bytes.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(rowIncrement), 0);
        t.record.rows = rows;
        t.record.columns = columns;
        t.record.rowIncrement = rowIncrement;
        t.record.pixelFormat = format;
        t.record.data = t.bytes.data();
        return t;
    }
    static TestImage mono8(int rows, int columns, const std::function<int(int, int)>& value,
                           int padding = 0) {
        TestImage t = make(rows, columns, columns + padding, PixelFormatMono8);
        // With 4 columns and a padding of 2 the stride is 6, so row 1, column 2 lands at byte 8.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                t.bytes[r * (columns + padding) + c] = static_cast<std::uint8_t>(value(r, c));
        return t;
    }
    static TestImage mono16(int rows, int columns, const std::function<int(int, int)>& value) {
        TestImage t = make(rows, columns, 2 * columns, PixelFormatMono16);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const int v = value(r, c);
                // Low byte first: 0x1234 is stored as 0x34, 0x12.
                t.bytes[r * 2 * columns + 2 * c] = static_cast<std::uint8_t>(v & 0xFF);
                t.bytes[r * 2 * columns + 2 * c + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        return t;
    }
    struct Rgb {
        int r, g, b;
    };
    static TestImage bgru(int rows, int columns, const std::function<Rgb(int, int)>& value) {
        TestImage t = make(rows, columns, 4 * columns, PixelFormatBgru);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const Rgb v = value(r, c);
                std::uint8_t* px = &t.bytes[(r * columns + c) * 4];
                px[0] = static_cast<std::uint8_t>(v.b);
                px[1] = static_cast<std::uint8_t>(v.g);
                px[2] = static_cast<std::uint8_t>(v.r);
                px[3] = 0xEE;
            }
        return t;
    }
};
