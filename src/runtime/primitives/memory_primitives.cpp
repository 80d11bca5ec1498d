// MALLOC, MFREE, MSHRINK and FRE: DOS blocks and string-store figures for programs.
#include "machine/machine.h"
#include "runtime/core/run_state.h"
#include "runtime/memory/memory_functions.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;
namespace mem = lyn::runtime::memory;

// Each handler works on the run's value stack and leaves its result there, overwriting the
// argument's slot or pushing a new entry. The block calls go to the machine, the FRE pair to the
// run's string store.
void prim_malloc(Run& r) { set_top_int(r, mem::basic_malloc(r.machine, top_int(r))); }
void prim_mfree(Run& r) { set_top_int(r, mem::basic_mfree(r.machine, top_int(r))); }
void prim_mshrink(Run& r) {
    int32_t n = pop_int(r);
    set_top_int(r, mem::basic_mshrink(r.machine, top_int(r), n));
}

// Both FRE tokens end here and differ in the flag alone. A run without a string store raises an
// error instead of dereferencing null.
int32_t fre(Run& r, bool with_argument) {
    if (!r.strings) raise_error(err::function_number_wrong);
    return mem::basic_fre(*r.strings, with_argument);
}
void prim_fre(Run& r) { push_int(r, fre(r, false)); }
void prim_fre_arg(Run& r) { push_int(r, fre(r, true)); }

}  // namespace

void register_memory_primitives(PrimitiveTable& t) {
    t.set(tok::malloc, prim_malloc);
    t.set(tok::mfree, prim_mfree);
    t.set(tok::mshrink, prim_mshrink);
    t.set(tok::fre, prim_fre);
    t.set(tok::fre_arg, prim_fre_arg);
}

}  // namespace lyn::runtime
