// The desktop's worker: the newest posted request wins, added requests all come back newest
// first, work under way learns when it is no longer wanted, and nothing comes back once dropped.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "work/LatestWorker.h"

namespace {

// Runs the event loop until `done` or 10 s.
template <typename Done>
bool Pump(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Work that holds the worker until the test opens the gate or the request is dropped.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> sawStop{false};

    int Hold(const latest::StopToken& stop, int value)
    {
        entered = true;
        while (!open && !stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawStop = stop();
        return value;
    }
};

class LatestWorkerTest : public ::testing::Test {
protected:
    QObject window;
    std::vector<int> delivered;
    std::vector<Qt::HANDLE> threads;
    LatestWorker<int> worker{&window, [this](int& value) {
                                 delivered.push_back(value);
                                 threads.push_back(QThread::currentThreadId());
                             }};
};

TEST_F(LatestWorkerTest, TheNewestPostWinsAndStopsTheOneUnderWay)
{
    Gate gate;
    worker.Post([&](const latest::StopToken& stop) { return gate.Hold(stop, 1); });
    ASSERT_TRUE(Pump([&] { return gate.entered.load(); }));
    std::atomic<int> ranSecond{0};
    worker.Post([&](const latest::StopToken&) { return ++ranSecond, 2; });
    worker.Post([](const latest::StopToken&) { return 3; });
    EXPECT_TRUE(worker.Busy());
    ASSERT_TRUE(Pump([&] { return !worker.Busy(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(gate.sawStop);
    EXPECT_EQ(ranSecond, 0);  // replaced before it began
    EXPECT_EQ(delivered, std::vector<int>{3});
    // On the window's thread.
    EXPECT_EQ(threads, std::vector<Qt::HANDLE>{QThread::currentThreadId()});
}

TEST_F(LatestWorkerTest, AddedRequestsAllComeBackNewestFirst)
{
    Gate gate;
    worker.Add([&](const latest::StopToken& stop) { return gate.Hold(stop, 0); });
    ASSERT_TRUE(Pump([&] { return gate.entered.load(); }));
    for (int value = 1; value <= 3; ++value) worker.Add([value](const latest::StopToken&) { return value; });
    gate.open = true;
    ASSERT_TRUE(Pump([&] { return delivered.size() == 4; }));
    EXPECT_FALSE(gate.sawStop);
    EXPECT_EQ(delivered, (std::vector<int>{0, 3, 2, 1}));
}

TEST_F(LatestWorkerTest, ForgetDropsWhatIsUnderWayQueuedOrOnItsWay)
{
    Gate gate;
    std::atomic<int> ranQueued{0};
    worker.Add([&](const latest::StopToken& stop) { return gate.Hold(stop, 1); });
    ASSERT_TRUE(Pump([&] { return gate.entered.load(); }));
    worker.Add([&](const latest::StopToken&) { return ++ranQueued, 2; });
    worker.Forget();
    EXPECT_FALSE(worker.Busy());
    ASSERT_TRUE(Pump([&] { return gate.sawStop.load(); }));

    // A result sent back but not yet taken in by the window.
    std::atomic<bool> done{false};
    worker.Post([&](const latest::StopToken&) { return done = true, 3; });
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    worker.Forget();
    QCoreApplication::processEvents();

    worker.Post([](const latest::StopToken&) { return 7; });
    ASSERT_TRUE(Pump([&] { return !worker.Busy(); }));
    EXPECT_EQ(ranQueued, 0);
    EXPECT_EQ(delivered, std::vector<int>{7});
}

TEST_F(LatestWorkerTest, WorkThatFailsBringsNothingBackAndTheWorkerGoesOn)
{
    worker.Post([](const latest::StopToken&) -> int { throw std::runtime_error("unreadable"); });
    ASSERT_TRUE(Pump([&] { return !worker.Busy(); }));
    worker.Post([](const latest::StopToken&) { return 5; });
    ASSERT_TRUE(Pump([&] { return !worker.Busy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, std::vector<int>{5});
}

TEST(LatestWorkerEnd, DestroyingTheWorkerStopsItsWorkAndDropsResultsOnTheirWay)
{
    QObject window;
    int delivered = 0;
    Gate gate;
    {
        LatestWorker<int> worker(&window, [&](int&) { ++delivered; });
        worker.Post([&](const latest::StopToken& stop) { return gate.Hold(stop, 1); });
        while (!gate.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }  // waits for the work, which sees its stop
    EXPECT_TRUE(gate.sawStop);
    {
        // A result sent back just before the worker went away finds no one.
        LatestWorker<int> worker(&window, [&](int&) { ++delivered; });
        worker.Post([](const latest::StopToken&) { return 1; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
