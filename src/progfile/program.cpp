// The program seen by files and listings: clearing and the variable storage.
#include "progfile/program.h"

#include "program/program_store.h"

namespace lyn::progfile {

void Program::clear() {
    ++clears;
    store.clear_program();
    names.clear();
    rebuild_variable_storage();
}

void Program::rebuild_variable_storage() {
    std::array<uint16_t, lyn::program::kNameKinds> counts{};
    for (int k = 0; k < kNameKinds; ++k) counts[static_cast<size_t>(k)] = names.count(k);
    store.rebuild_variable_storage(counts, empty_string);
}

}  // namespace lyn::progfile
