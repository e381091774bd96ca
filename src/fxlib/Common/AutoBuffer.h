#pragma once

// An owned float array that only reallocates when its length changes.
class AutoBuffer {
public:
    AutoBuffer() = default;
    ~AutoBuffer();
    AutoBuffer(const AutoBuffer&) = delete;
    AutoBuffer& operator=(const AutoBuffer&) = delete;

    // Returns the array of n floats. The same n keeps the contents; a new n
    // allocates a zero-filled array (a negative n throws std::bad_alloc).
    float* resizeTo(int n);

    int size = 0;
    float* data = nullptr;
    bool owned = false;
};
