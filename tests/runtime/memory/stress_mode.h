// Sets the string store's compaction stress switch for one test, whatever LYN_STRESS_COMPACT says.
#pragma once
#include "runtime/memory/string_store.h"

namespace lyn::runtime::memory::test_support {

struct StressMode {
    explicit StressMode(bool on) : saved(StringStore::stress_compaction) { StringStore::stress_compaction = on; }
    ~StressMode() { StringStore::stress_compaction = saved; }
    bool saved;
};

}  // namespace lyn::runtime::memory::test_support
