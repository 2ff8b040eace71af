// The desktop's one way to work off the window's thread: a thread of its own takes requests and
// hands each result back to the window, where the newest request wins.
//
// - Post() replaces a request not yet begun and tells one under way to stop; only the newest
//   posted request's result comes back.
// - Add() queues a request beside the others, newest begun first; each result comes back until
//   Forget() or a Post() drops them.
// - A request's work receives a StopToken and asks it between blocks; once it answers true the
//   result will be dropped, so the work may end with whatever it has.
// - Results are handed to `deliver` on the thread of `context` (the window's), through its event
//   queue; none arrives after `context` is destroyed or after Forget() or a newer Post().
// - The destructor stops the work under way and waits for it.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace latest {

// What a worker and its requests share: the first request still wanted, and whether the worker
// ends. Requests are numbered from 1 in the order asked.
struct Shared {
    std::atomic<uint64_t> wantedFrom{1};
    std::atomic<bool> quit{false};
};

// Asked by a request's work between blocks: true once its result is no longer wanted.
class StopToken {
public:
    StopToken() = default;
    StopToken(std::shared_ptr<const Shared> shared, uint64_t request) : m_shared(std::move(shared)), m_request(request)
    {}
    bool operator()() const
    {
        return m_shared && (m_shared->quit.load(std::memory_order_relaxed) ||
                            m_request < m_shared->wantedFrom.load(std::memory_order_relaxed));
    }
    // The token as a plain callable, for code below the desktop that takes std::function<bool()>.
    std::function<bool()> AsFunction() const
    {
        return [token = *this] { return token(); };
    }

private:
    std::shared_ptr<const Shared> m_shared;
    uint64_t m_request = 0;
};

}  // namespace latest

template <typename Result>
class LatestWorker {
public:
    using Work = std::function<Result(const latest::StopToken& stop)>;
    using Deliver = std::function<void(Result& result)>;

    LatestWorker(QObject* context, Deliver deliver)
        : m_context(context), m_back(std::make_shared<Back>(Back{std::move(deliver), 0, true}))
    {}
    ~LatestWorker()
    {
        m_back->alive = false;  // results already on their way find no one
        {
            std::lock_guard lock(m_mutex);
            m_shared->quit = true;
            m_queue.clear();
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    LatestWorker(const LatestWorker&) = delete;
    LatestWorker& operator=(const LatestWorker&) = delete;

    // Runs `work` in place of everything asked before; returns the request's number.
    uint64_t Post(Work work)
    {
        std::lock_guard lock(m_mutex);
        const uint64_t request = ++m_asked;
        m_shared->wantedFrom = request;
        m_queue.clear();
        Enqueue(request, std::move(work));
        return request;
    }

    // Runs `work` besides the requests asked before, ahead of those not yet begun.
    uint64_t Add(Work work)
    {
        std::lock_guard lock(m_mutex);
        const uint64_t request = ++m_asked;
        Enqueue(request, std::move(work));
        return request;
    }

    // Drops every request asked so far: those not begun never run, the one under way is told to
    // stop, and no result of theirs comes back.
    void Forget()
    {
        std::lock_guard lock(m_mutex);
        m_shared->wantedFrom = m_asked + 1;
        m_queue.clear();
    }

    // True from the newest request until it is handed back, dropped, or its work failed
    // (window's thread).
    bool Busy() const { return m_back->finished < m_asked && m_shared->wantedFrom <= m_asked; }

private:
    struct Request {
        uint64_t number;
        Work work;
    };
    // The window's side, shared with the results on their way there.
    struct Back {
        Deliver deliver;
        uint64_t finished;  // the highest request come back
        bool alive;
    };

    // With m_mutex held.
    void Enqueue(uint64_t request, Work work)
    {
        m_queue.push_back({request, std::move(work)});
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        m_wake.notify_one();
    }

    void Run()
    {
        for (;;) {
            Request request;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_shared->quit || !m_queue.empty(); });
                if (m_shared->quit) return;
                request = std::move(m_queue.back());
                m_queue.pop_back();
            }
            const latest::StopToken stop(m_shared, request.number);
            std::shared_ptr<Result> result;
            try {
                result = std::make_shared<Result>(request.work(stop));
            } catch (...) {
                result.reset();  // work that fails brings nothing back; it reports its own errors
            }
            if (stop()) continue;
            QMetaObject::invokeMethod(
                m_context,
                [back = m_back, shared = m_shared, number = request.number, result] {
                    // Dropped when a newer Post or a Forget came after it was sent.
                    if (!back->alive || number < shared->wantedFrom) return;
                    if (number > back->finished) back->finished = number;
                    if (result) back->deliver(*result);
                },
                Qt::QueuedConnection);
        }
    }

    QObject* m_context;
    std::shared_ptr<Back> m_back;  // window's thread only
    std::shared_ptr<latest::Shared> m_shared = std::make_shared<latest::Shared>();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Request> m_queue;  // newest last
    uint64_t m_asked = 0;          // guarded by m_mutex; read on the window's thread, which writes it
    std::thread m_thread;
};
