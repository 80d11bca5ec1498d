// String store timings: assignment by reuse and by bump, and compaction of a
// fragmented arena.
#include <benchmark/benchmark.h>

#include <cstring>

#include "machine/machine.h"
#include "runtime/memory/string_store.h"

using lyn::machine::FarPtr;
using lyn::machine::Machine;
using lyn::runtime::memory::StringStore;

namespace {

// Times three paths through the string store, each on a fixture with its own machine, store and
// DOS block of four-byte string variables. The variables start out pointing at the empty string,
// and the benchmarks then assign to them by index through var(). The compaction timing clears the
// store and rebuilds its variables on every pass.
struct Fixture {
    static constexpr int kVariables = 1000;
    Machine m;
    StringStore store{m};
    uint16_t variables = 0;
    uint8_t text[256];

    Fixture() {
        StringStore::stress_compaction = false;
        store.initialise();
        // The size is in 16-byte paragraphs: 4000 / 16 + 1 = 251, where the extra one covers any
        // remainder.
        variables = m.dos().allocate(kVariables * 4 / 16 + 1).value;
        for (int i = 0; i < kVariables; ++i) m.memory().write32(var(i), store.empty_string().as_u32());
        for (int i = 0; i < 256; ++i) text[i] = static_cast<uint8_t>('a' + i % 26);
    }
    FarPtr var(int i) const { return {static_cast<uint16_t>(i * 4), variables}; }
};

void BM_AssignSameLength(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        f.store.assign(f.var(0), f.text, 16);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AssignSameLength);

// Every assignment needs a new block; compaction runs whenever the arena fills.
void BM_AssignGrowingLengths(benchmark::State& state) {
    Fixture f;
    uint16_t length = 1;
    int i = 0;
    for (auto _ : state) {
        f.store.assign(f.var(i), f.text, length);
        i = (i + 1) % 100;
        // Lengths cycle through 1 to 64 while variables cycle through 100, so a variable meets a
        // different length on its next turn: variable 0 gets 1, then 37, then 9.
        length = static_cast<uint16_t>(length % 64 + 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AssignGrowingLengths);

void BM_CompactFragmented(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // Compaction closes the gaps, so the fragmented arena has to be rebuilt for each pass,
        // outside the measured time.
        state.PauseTiming();
        f.store.clear();
        for (int i = 0; i < Fixture::kVariables; ++i) {
            f.m.memory().write32(f.var(i), f.store.empty_string().as_u32());
            f.store.assign(f.var(i), f.text, static_cast<uint16_t>(8 + i % 24));
        }
        // Emptying every second variable leaves 500 live strings with gaps between them.
        for (int i = 0; i < Fixture::kVariables; i += 2) f.store.set_empty(f.var(i));
        state.ResumeTiming();
        f.store.compact(0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CompactFragmented);

}  // namespace
