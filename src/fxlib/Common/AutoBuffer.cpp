/*
 * Grows and clears a float array that may be borrowed or its own: only memory allocated here is
 * deleted, and a length within the capacity never reaches the allocator.
 */
#include "Common/AutoBuffer.h"

#include <algorithm>
#include <cstddef>
#include <new>

AutoBuffer::~AutoBuffer()
{
    if (owned)
        delete[] data;
    size = 0;
    capacity = 0;
    data = nullptr;
    owned = false;
}

void AutoBuffer::reserve(int n)
{
    if (n <= capacity)
        return;
    float* grown = new float[static_cast<size_t>(n)]();
    if (data != nullptr)
        std::copy_n(data, size, grown);
    if (owned)
        delete[] data;
    data = grown;
    owned = true;
    capacity = n;
}

float* AutoBuffer::resizeChanged(int n)
{
    if (n < 0)
        throw std::bad_array_new_length();
    if (n > capacity) {
        if (owned)
            delete[] data;
        // Cleared before the allocation, so that if it throws the destructor finds no freed
        // pointer to delete again.
        data = nullptr;
        owned = false;
        size = 0;
        capacity = 0;
        data = new float[static_cast<size_t>(n)]();
        owned = true;
        capacity = n;
    } else {
        std::fill_n(data, n, 0.0f);
    }
    size = n;
    return data;
}
