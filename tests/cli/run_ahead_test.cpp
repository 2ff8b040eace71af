#include "RunAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(RunAhead, ItemsComeInOrderThroughFewSlots)
{
    for (const size_t ahead : {2, 3, 8, 1024}) {
        std::atomic<size_t> made{0};
        RunAhead<std::string> items(5000, ahead, [&](size_t i, std::string& slot) {
            // The slot holds an earlier item: the maker fills it afresh.
            EXPECT_TRUE(slot.empty() || slot.rfind("item ", 0) == 0) << slot;
            slot = "item " + std::to_string(i);
            made.fetch_add(1);
        });
        for (size_t i = 0; i < 5000; ++i) {
            ASSERT_EQ(items.Next(), "item " + std::to_string(i)) << "ahead " << ahead;
            // Never more than `ahead` made and not given back (the one in hand counts).
            ASSERT_LE(made.load(), i + std::max<size_t>(ahead, 2)) << "ahead " << ahead;
        }
    }
}

TEST(RunAhead, AnItemInHandIsNotOverwritten)
{
    RunAhead<std::string> items(100, 2, [](size_t i, std::string& slot) { slot = std::to_string(i); });
    for (size_t i = 0; i < 100; ++i) {
        const std::string& item = items.Next();
        // Time for a maker that did not wait to write over it.
        std::this_thread::yield();
        ASSERT_EQ(item, std::to_string(i));
    }
}

TEST(RunAhead, SlowMakerKeepsTheOrder)
{
    RunAhead<size_t> items(300, 16, [](size_t i, size_t& slot) {
        if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        slot = i * 3;
    });
    for (size_t i = 0; i < 300; ++i) ASSERT_EQ(items.Next(), i * 3);
}

TEST(RunAhead, EndsEarlyWhileTheMakerWaitsForRoom)
{
    std::atomic<size_t> made{0};
    {
        RunAhead<int> items(1000000, 4, [&](size_t, int& slot) {
            slot = 1;
            made.fetch_add(1);
        });
        EXPECT_EQ(items.Next(), 1);
        while (made.load() < 4) std::this_thread::yield();
    }
    EXPECT_LT(made.load(), 10u);
    // And before anything was taken.
    {
        RunAhead<int> unused(1000000, 4, [](size_t, int& slot) { slot = 0; });
    }
}

}  // namespace
