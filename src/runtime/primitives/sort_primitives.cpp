// Sorting and filling primitives: QSORT and SSORT (one algorithm), INSERT,
// DELETE and ARRAYFILL (also MAT CLR and MAT SET).
//
// A whole array arrives as a far descriptor address in the low half of its
// value-stack entry with its element type in the high half; an omitted array
// (collating table, companion) is the constant 0.
#include <cstring>

#include "machine/machine.h"
#include "runtime/core/run_state.h"
#include "runtime/memory/array_sorting.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;
namespace mem = lyn::runtime::memory;

struct ArrayRef {
    FarPtr descriptor;
    mem::ElementType type;
};

ArrayRef pop_array(Run& r) {
    auto type = static_cast<uint32_t>(load32(r.sp + 4));
    FarPtr descriptor = pop_far(r);
    if (type > static_cast<uint32_t>(mem::ElementType::String)) raise_error(err::matrix_error);
    return {descriptor, static_cast<mem::ElementType>(type)};
}

mem::StringStore& strings(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    return *r.strings;
}

// [array][order][table or 0][column][count][companion or 0]
void prim_sort(Run& r) {
    mem::SortRequest q;
    if (load32(r.sp) != 0) {
        ArrayRef companion = pop_array(r);
        q.companion = companion.descriptor;
        q.companion_type = companion.type;
    } else {
        r.sp -= 8;
    }
    q.count = static_cast<uint32_t>(pop_int(r));
    q.start_column = static_cast<uint16_t>(pop_int(r));
    if (load32(r.sp) != 0) {
        ArrayRef table = pop_array(r);
        q.collating = table.descriptor;
        q.collating_type = table.type;
    } else {
        r.sp -= 8;
    }
    q.descending = pop_int(r) != 0;
    ArrayRef a = pop_array(r);
    q.array = a.descriptor;
    q.type = a.type;
    mem::sort_array(r.machine.memory(), strings(r), q);
}

// [array][n][value]
void prim_insert(Run& r) {
    uint8_t value[8];
    std::memcpy(value, r.sp, 8);
    r.sp -= 8;
    int32_t n = pop_int(r);
    ArrayRef a = pop_array(r);
    mem::insert_element(r.machine.memory(), strings(r), a.descriptor, a.type, n, r.option_base, value);
}

// [array][n]
void prim_delete(Run& r) {
    int32_t n = pop_int(r);
    ArrayRef a = pop_array(r);
    mem::delete_element(r.machine.memory(), strings(r), a.descriptor, a.type, n, r.option_base);
}

// [array][value]
void prim_arrayfill(Run& r) {
    uint8_t value[8];
    std::memcpy(value, r.sp, 8);
    r.sp -= 8;
    ArrayRef a = pop_array(r);
    mem::fill_array(r.machine.memory(), a.descriptor, a.type, value);
}

}  // namespace

void register_sort_primitives(PrimitiveTable& t) {
    t.set(tok::qsort, prim_sort);
    t.set(tok::ssort, prim_sort);
    t.set(tok::insert, prim_insert);
    t.set(tok::delete_elem, prim_delete);
    t.set(tok::arrayfill, prim_arrayfill);
}

}  // namespace lyn::runtime
