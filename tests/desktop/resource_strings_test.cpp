// The desktop's string table.
#include <gtest/gtest.h>

#include "frame/Resource.h"
#include "TestUtil.h"

namespace {

// Looks up texts by their ids; an id without a text, here 1, gives an empty string.
TEST(ResourceStrings, HoldTheFixedTexts)
{
    EXPECT_EQ(LoadResString(IDS_STATUS_PANE1), u"Pane 1"_qs);
    EXPECT_EQ(LoadResString(IDS_STATUS_PANE2), u"Pane 2"_qs);
    EXPECT_EQ(LoadResString(1), QString());
}

}  // namespace
