#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a scope is armed.
class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    std::size_t count() const;
    // Bytes asked for by those allocations.
    std::size_t bytes() const;

private:
    std::size_t start_;
    std::size_t startBytes_;
};
