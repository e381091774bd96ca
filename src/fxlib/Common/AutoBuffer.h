#pragma once

// An owned float array whose length follows the block being processed,
// within a capacity reserved when the owner is prepared: a change of length
// then allocates nothing.
class AutoBuffer {
public:
    AutoBuffer() = default;
    ~AutoBuffer();
    AutoBuffer(const AutoBuffer&) = delete;
    AutoBuffer& operator=(const AutoBuffer&) = delete;

    // Makes room for n floats without changing the length (allocates, unless
    // the capacity is already n or more: call it when preparing).
    void reserve(int n);

    // Returns the array of n floats. The same n keeps the contents; a new n
    // gives n zeros, allocating only past the capacity (a negative n throws
    // std::bad_alloc). Called for every block by many blocks, so the
    // unchanged length returns inline.
    float* resizeTo(int n) { return n == size ? data : resizeChanged(n); }

    float* resizeChanged(int n);

    // The array of n floats for a caller that writes every one before it
    // reads any: as resizeTo, without the zeros a new length brings (within
    // the capacity the contents are whatever the buffer held).
    float* resizeForOverwrite(int n)
    {
        if (n < 0 || n > capacity)
            return resizeChanged(n);
        size = n;
        return data;
    }

    int size = 0;
    int capacity = 0;
    float* data = nullptr;
    bool owned = false;
};
