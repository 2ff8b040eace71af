// Items 0, 1, 2, ... made in order on a thread of their own while the caller takes them in the same
// order: the making of the next items overlaps the caller's work on the current one. The items live
// in a ring of slots that the maker fills again, so what an item holds keeps its storage.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

template <typename T>
class RunAhead {
public:
    // `make(index, slot)` makes item `index` into a slot holding an earlier item, or a new T, and
    // must not throw. At most `ahead` (at least 2) items are made and not yet given back.
    RunAhead(size_t count, size_t ahead, std::function<void(size_t, T&)> make)
        : m_count(count), m_slots(std::max<size_t>(ahead, 2)), m_make(std::move(make)), m_thread([this] { Make(); })
    {}

    ~RunAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop.store(true);
        }
        m_room.notify_one();
        m_thread.join();
    }

    RunAhead(const RunAhead&) = delete;
    RunAhead& operator=(const RunAhead&) = delete;

    // The next item, waiting for it; the item Next gave before goes back to the maker.
    T& Next()
    {
        if (m_next > 0) GiveBack(m_next);
        const size_t index = m_next++;
        if (m_madeSeen <= index) m_madeSeen = m_made.load();
        if (m_madeSeen <= index) {
            // Waits for a few items at once, so that the maker is not woken for every one.
            const size_t enough = std::min(m_count, index + std::max<size_t>(m_slots.size() / 8, 1));
            std::unique_lock lock(m_mutex);
            m_takerNeeds.store(enough);
            m_madeSome.wait(lock, [&] { return m_made.load() >= enough; });
            m_takerNeeds.store(0);
            m_madeSeen = m_made.load();
        }
        return m_slots[index % m_slots.size()];
    }

private:
    void GiveBack(size_t taken)
    {
        m_taken.store(taken);
        // The maker, stopped by full slots, goes on once half of them are free again.
        if (m_makerWaiting.load() && m_made.load() - taken <= m_slots.size() / 2) {
            std::lock_guard lock(m_mutex);
            m_room.notify_one();
        }
    }

    void Make()
    {
        for (size_t index = 0; index < m_count; ++index) {
            if (index - m_takenSeen >= m_slots.size()) m_takenSeen = m_taken.load();
            if (index - m_takenSeen >= m_slots.size()) {
                std::unique_lock lock(m_mutex);
                m_makerWaiting.store(true);
                m_room.wait(lock, [&] { return m_stop.load() || index - m_taken.load() <= m_slots.size() / 2; });
                m_makerWaiting.store(false);
                m_takenSeen = m_taken.load();
            }
            if (m_stop.load(std::memory_order_relaxed)) return;
            m_make(index, m_slots[index % m_slots.size()]);
            m_made.store(index + 1);
            if (const size_t needs = m_takerNeeds.load(); needs != 0 && index + 1 >= needs) {
                std::lock_guard lock(m_mutex);
                m_madeSome.notify_one();
            }
        }
    }

    const size_t m_count;
    std::vector<T> m_slots;
    std::function<void(size_t, T&)> m_make;
    // Each side's count on a cache line of its own, with what it last saw of the other's.
    // Sequentially consistent: each side stores its count, then reads whether the other waits, while
    // a waiter says so under the mutex, then reads the count; one of the two sees the other.
    alignas(64) std::atomic<size_t> m_made{0};
    size_t m_takenSeen = 0;  // the maker's
    alignas(64) std::atomic<size_t> m_taken{0};
    size_t m_madeSeen = 0;  // the taker's
    size_t m_next = 0;
    alignas(64) std::atomic<size_t> m_takerNeeds{0};  // the count the waiting taker needs; 0: not waiting
    std::atomic<bool> m_makerWaiting{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_madeSome;
    std::condition_variable m_room;
    std::thread m_thread;  // last: starts once everything above is in place
};
