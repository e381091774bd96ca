/*
 * Replaces the global operator new and delete so that heap requests are tallied per thread while
 * at least one AllocationScope lives on it. The counters only grow; a scope notes them when built
 * and reports the difference, so scopes can nest. A scope must end on the thread that built it,
 * since the armed depth is thread-local.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int armed = 0;
thread_local std::size_t allocations = 0;
thread_local std::size_t allocatedBytes = 0;

void* allocate(std::size_t size)
{
    if (armed > 0) {
        ++allocations;
        allocatedBytes += size;
    }
    // malloc(0) may return null, which would look like exhaustion here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
    if (armed > 0) {
        ++allocations;
        allocatedBytes += size;
    }
    const std::size_t a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at 64 become
    // 128, while the tally keeps 100.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

AllocationScope::AllocationScope()
    : start_(allocations)
    , startBytes_(allocatedBytes)
{
    ++armed;
}

AllocationScope::~AllocationScope()
{
    --armed;
}

std::size_t AllocationScope::count() const
{
    return allocations - start_;
}

std::size_t AllocationScope::bytes() const
{
    return allocatedBytes - startBytes_;
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // A failed request has already been tallied when null is returned.
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocateAligned(size, align); }
// free takes memory from both malloc and aligned_alloc, so every delete form can share it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
