#pragma once

#include <Eigen/Core>

#include <vector>

namespace neural {

// A column-major float matrix, one column per frame where it holds signals.
// Its floats come from the standard allocator and can be reserved ahead, so
// a runner prepared for its longest block resizes without allocating (and an
// allocation counter sees every allocation). Eigen works on it through map().
class Matrix {
public:
    Matrix() = default;
    Matrix(long rows, long cols) { resize(rows, cols); }

    // Same rows: the columns kept keep their values and new columns are 0.
    // Other rows: every value is 0.
    void resize(long rows, long cols)
    {
        if (rows != rows_)
            data_.clear();
        data_.resize(static_cast<std::size_t>(rows * cols), 0.0f);
        rows_ = rows;
        cols_ = cols;
    }
    void reserve(long floats) { data_.reserve(static_cast<std::size_t>(floats)); }
    void setZero() { std::fill(data_.begin(), data_.end(), 0.0f); }

    long rows() const { return rows_; }
    long cols() const { return cols_; }
    float* data() { return data_.data(); }
    const float* data() const { return data_.data(); }
    float* col(long c) { return data_.data() + c * rows_; }
    const float* col(long c) const { return data_.data() + c * rows_; }
    float& operator()(long r, long c) { return data_[static_cast<std::size_t>(c * rows_ + r)]; }
    float operator()(long r, long c) const { return data_[static_cast<std::size_t>(c * rows_ + r)]; }

    Eigen::Map<Eigen::MatrixXf> map() { return {data_.data(), rows_, cols_}; }
    Eigen::Map<const Eigen::MatrixXf> map() const { return {data_.data(), rows_, cols_}; }
    // Columns [first, first + count).
    Eigen::Map<Eigen::MatrixXf> columns(long first, long count) { return {col(first), rows_, count}; }

private:
    std::vector<float> data_;
    long rows_ = 0;
    long cols_ = 0;
};

} // namespace neural
