// The GUI's way to the camera core: the SDK's table, and what a table without an entry answers.
#include <gtest/gtest.h>

#include <cstddef>

#include "ui/settings/coreoperations.h"

using settings::CoreOps;

TEST(CoreOperations, TheSdkTableHoldsEveryOperationOfTheCore) {
    const CoreOps& table = settings::coreOperations();
    EXPECT_EQ(table.version, ZYN_CORE_OPERATIONS_VERSION);
    EXPECT_EQ(table.size, sizeof(CoreOps));
#define ZYN_EXPECT_ENTRY(name) EXPECT_EQ(table.name, &vistrel##name) << #name;
    ZYN_CORE_OPERATIONS(ZYN_EXPECT_ENTRY)
#undef ZYN_EXPECT_ENTRY
    // Without a camera the core's own guard answers, not the table's "not supported".
    EXPECT_EQ(settings::coreCall(&CoreOps::Stop, nullptr), VistrelResult{VistrelNotInitialized});
}

// A null entry, and one beyond the size of a shorter table, are both absent; a replaced table is
// used until the SDK's is given back.
TEST(CoreOperations, AMissingOrShortEntryAnswersNotSupported) {
    CoreOps table = settings::coreOperations();
    table.GetRegisterName = nullptr;
    settings::setCoreOperations(&table);
    EXPECT_STREQ(settings::registerName(0x800), "Unknown");
    EXPECT_EQ(settings::coreOperation(&CoreOps::GetRegisterName), nullptr);
    EXPECT_NE(settings::coreOperation(&CoreOps::Stop), nullptr);

    table.size = static_cast<std::uint32_t>(offsetof(CoreOps, Stop));  // as filled by an SDK without streams
    EXPECT_EQ(settings::coreOperation(&CoreOps::Stop), nullptr);
    EXPECT_EQ(settings::coreCall(&CoreOps::Stop, nullptr), VistrelResult{VistrelNotSupported});
    EXPECT_EQ(settings::coreCallOr(VistrelResult{VistrelNotStarted}, &CoreOps::Stop, nullptr),
              VistrelResult{VistrelNotStarted});
    EXPECT_NE(settings::coreOperation(&CoreOps::Restart), nullptr);  // placed before Stop

    settings::setCoreOperations(nullptr);
    EXPECT_STRNE(settings::registerName(0x800), "Unknown");
    EXPECT_EQ(settings::coreCall(&CoreOps::Stop, nullptr), VistrelResult{VistrelNotInitialized});
}
