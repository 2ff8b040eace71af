/*
 * Replaces the plain and nothrow operator new and delete with malloc and free, sending each new
 * through Allocate, which can make one chosen allocation throw. Prepare, Arm and Disarm steer this
 * through thread-local state, so arming one thread never fails an allocation on another.
 */
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

// Counts down while armed; reaching 0 fails that allocation once.
thread_local long t_countdown = -1;
thread_local long t_pending = -1;
thread_local bool t_failed = false;
thread_local long t_allocations = 0;

void* Allocate(std::size_t size)
{
    ++t_allocations;
    // After Prepare(2) and Arm, the first allocation takes the count to 1 and the second to 0,
    // which throws.
    if (t_countdown > 0 && --t_countdown == 0) {
        t_countdown = -1;
        t_failed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would be mistaken for a failure.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace failalloc {

void Prepare(long n)
{
    t_pending = n;
    t_failed = false;
}

void Arm()
{
    t_countdown = t_pending;
    t_pending = -1;
}

bool Disarm()
{
    t_countdown = t_pending = -1;
    return t_failed;
}

long Allocations() { return t_allocations; }

}  // namespace failalloc

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
