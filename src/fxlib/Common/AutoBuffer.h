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

    int size = 0;
    int capacity = 0;
    float* data = nullptr;
    bool owned = false;
};
