#pragma once
// Fixed-capacity tables indexed from 1, as the chemical system's tables are. Element 0 exists and is
// kept for the slots that use it (the iteration count in SpeciesConc[0], list counts in
// ListMembers[0][l]). Indexes are checked in debug builds.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

namespace tkx {

/// A table with valid indexes 0..capacity; index 0 is the spare slot.
template <typename T>
class Table1 {
public:
    Table1() = default;
    /// Allocates indexes 0..capacity, all set to value.
    explicit Table1(std::size_t capacity, const T& value = T{}) : data_(capacity + 1, value) {}

    T& operator[](std::size_t i) {
        assert(i < data_.size());
        return data_[i];
    }
    const T& operator[](std::size_t i) const {
        assert(i < data_.size());
        return data_[i];
    }
    /// The highest valid index.
    std::size_t Capacity() const { return data_.empty() ? 0 : data_.size() - 1; }
    /// Sets every element, index 0 included, to value.
    void Fill(const T& value) { std::fill(data_.begin(), data_.end(), value); }

private:
    std::vector<T> data_;
};

/// A matrix with valid indexes [0..rows][0..cols], written t[row][col].
template <typename T>
class Table2 {
public:
    Table2() = default;
    Table2(std::size_t rows, std::size_t cols, const T& value = T{})
        : cols_(cols + 1), rows_(rows + 1), data_((rows + 1) * (cols + 1), value) {}

    class Row {
    public:
        Row(T* first, std::size_t cols) : first_(first), cols_(cols) {}
        T& operator[](std::size_t j) const {
            assert(j < cols_);
            return first_[j];
        }

    private:
        T* first_;
        std::size_t cols_;
    };
    class ConstRow {
    public:
        ConstRow(const T* first, std::size_t cols) : first_(first), cols_(cols) {}
        const T& operator[](std::size_t j) const {
            assert(j < cols_);
            return first_[j];
        }

    private:
        const T* first_;
        std::size_t cols_;
    };

    Row operator[](std::size_t i) {
        assert(i < rows_);
        return Row(data_.data() + i * cols_, cols_);
    }
    ConstRow operator[](std::size_t i) const {
        assert(i < rows_);
        return ConstRow(data_.data() + i * cols_, cols_);
    }
    /// The elements of row i, contiguous, indexed by column.
    T* RowData(std::size_t i) {
        assert(i < rows_);
        return data_.data() + i * cols_;
    }
    const T* RowData(std::size_t i) const {
        assert(i < rows_);
        return data_.data() + i * cols_;
    }
    std::size_t Rows() const { return rows_ == 0 ? 0 : rows_ - 1; }
    std::size_t Cols() const { return cols_ == 0 ? 0 : cols_ - 1; }
    void Fill(const T& value) { std::fill(data_.begin(), data_.end(), value); }

private:
    std::size_t cols_ = 0;
    std::size_t rows_ = 0;
    std::vector<T> data_;
};

}  // namespace tkx
