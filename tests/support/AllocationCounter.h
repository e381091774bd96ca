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

private:
    std::size_t start_;
};
