// The copy into buffers another thread reads next, with and without streaming stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver/framecopy.h"

namespace framecopy = zyn::abi::framecopy;

// A payload lands at any offset of a buffer (packets are whole quadlets, segments and frame sizes
// are not): both kinds of copy write exactly its bytes, around and across the streamed lines.
TEST(FrameCopy, EveryAlignmentAndLengthGetsExactlyItsBytes) {
    std::vector<std::uint8_t> source(4096 + 200);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (const bool streaming : {false, true})
        for (const std::size_t to : {0, 1, 3, 4, 15, 16, 17, 63})
            for (const std::size_t from : {0, 1, 8})
                for (const std::size_t n : {0, 1, 15, 63, 64, 65, 79, 128, 4096, 4096 + 77}) {
                    std::vector<std::uint8_t> out(4096 + 400, 0xEE);
                    framecopy::copy(out.data() + to, source.data() + from, n, streaming);
                    framecopy::finish();
                    SCOPED_TRACE(testing::Message() << "streaming " << streaming << ", at " << to << ", from "
                                                    << from << ", " << n << " bytes");
                    EXPECT_TRUE(std::equal(source.begin() + from, source.begin() + from + n, out.begin() + to));
                    EXPECT_EQ(std::count(out.begin(), out.begin() + to, 0xEE), std::ptrdiff_t(to));
                    EXPECT_EQ(std::count(out.begin() + to + n, out.end(), 0xEE),
                              std::ptrdiff_t(out.size() - to - n));
                }
}
