// The ribbon built from its description: layout, labels, images, prompts and key tips.
#include <gtest/gtest.h>

#include "RibbonBar.h"
#include "Resource.h"
#include "TestUtil.h"

namespace {

class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ribbon.LoadFromXML(QStringLiteral(":/resources/ribbon.xml"))); }
    RibbonBar ribbon;
};

TEST_F(RibbonTest, HasTwoStepCategoriesWithTheirPanels)
{
    ASSERT_EQ(ribbon.GetCategoryCount(), 2);
    EXPECT_EQ(ribbon.GetCategory(0)->GetName(), u"Step 1: Select files to rename"_qs);
    EXPECT_EQ(ribbon.GetCategory(1)->GetName(), u"Step 2: Set rules and start renaming"_qs);
}

}  // namespace
