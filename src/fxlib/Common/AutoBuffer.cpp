#include "Common/AutoBuffer.h"

#include <cstddef>
#include <new>

AutoBuffer::~AutoBuffer()
{
    if (owned)
        delete[] data;
    size = 0;
    data = nullptr;
    owned = false;
}

float* AutoBuffer::resizeTo(int n)
{
    if (n == size)
        return data;
    if (n < 0)
        throw std::bad_array_new_length();
    if (owned)
        delete[] data;
    data = nullptr;
    owned = false;
    size = 0;
    data = new float[static_cast<size_t>(n)]();
    owned = true;
    size = n;
    return data;
}
