// A double array seen as a vector or a matrix: its shape and its elements.
//
// A matrix a(R, C) keeps its elements in the order of every other array:
// element (i, j) is storage element i x C + j. A vector of n elements has
// the shape n x 1, so that its index is the row.
#pragma once
#include <cstdint>
#include <cstring>

#include "machine/address_space.h"
#include "runtime/memory/array_store.h"

namespace lyn::runtime::memory {

struct MatrixView {
    machine::AddressSpace* memory = nullptr;
    FarPtr descriptor;
    uint8_t* data = nullptr;  // element 0 of an array in one block; null for pieces
    uint32_t rows = 0;
    uint32_t cols = 1;
    uint8_t dimensions = 0;

    bool is_vector() const { return dimensions == 1; }
    bool is_square() const { return dimensions == 2 && rows == cols; }
    uint32_t count() const { return rows * cols; }
    bool same_shape(const MatrixView& o) const {
        return dimensions == o.dimensions && rows == o.rows && cols == o.cols;
    }
    bool same_array(const MatrixView& o) const { return descriptor.linear() == o.descriptor.linear(); }

    uint8_t* element(uint32_t linear) const {
        if (data) return data + size_t{linear} * 8;
        return memory->raw(element_address(*memory, descriptor, linear, ElementType::Double));
    }
    uint8_t* at(uint32_t i, uint32_t j) const { return element(i * cols + j); }
    double get(uint32_t i, uint32_t j) const {
        double v;
        std::memcpy(&v, at(i, j), 8);
        return v;
    }
    void set(uint32_t i, uint32_t j, double v) const { std::memcpy(at(i, j), &v, 8); }
    double get(uint32_t linear) const {
        double v;
        std::memcpy(&v, element(linear), 8);
        return v;
    }
    void set(uint32_t linear, double v) const { std::memcpy(element(linear), &v, 8); }
};

// The view of a dimensioned array of one or two dimensions; false otherwise.
inline bool view_matrix(machine::AddressSpace& mem, FarPtr descriptor, MatrixView& view) {
    uint8_t dimensions = array_dimensions(mem, descriptor);
    if (dimensions != 1 && dimensions != 2) return false;
    view.memory = &mem;
    view.descriptor = descriptor;
    view.dimensions = dimensions;
    if (dimensions == 1) {
        view.rows = array_element_count(mem, descriptor);
        view.cols = 1;
    } else {
        view.rows = array_dimension_size(mem, descriptor, 0);
        view.cols = array_dimension_size(mem, descriptor, 1);
    }
    view.data = array_data_segments(mem, descriptor) == 0 ? mem.raw(uint32_t{array_data_segment(mem, descriptor)} << 4)
                                                          : nullptr;
    return true;
}

}  // namespace lyn::runtime::memory
