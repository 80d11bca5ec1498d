// Guest instructions per second in a tight loop (the goal: at least 20 million).
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/machine.h"

using lyn::machine::FarPtr;
using lyn::machine::Machine;
using lyn::machine::Registers;

namespace {

void GuestLoop(benchmark::State& state) {
    Machine m;
    // mov dx,16 ; l1: mov cx,FFFFh ; l2: add ax,cx ; dec cx ; jnz l2 ; dec dx ; jnz l1 ; retf
    const std::vector<uint8_t> code = {0xBA, 0x10, 0x00, 0xB9, 0xFF, 0xFF, 0x01, 0xC8,
                                       0x49, 0x75, 0xFB, 0x4A, 0x75, 0xF3, 0xCB};
    m.memory().write_block(0x50000, code.data(), static_cast<uint32_t>(code.size()));
    uint64_t before = m.cpu().instructions();
    for (auto _ : state) {
        Registers r;
        r.ss = 0x6000;
        r.sp = 0xFFFE;
        m.cpu().call_far({0, 0x5000}, r);
        benchmark::DoNotOptimize(r.ax);
    }
    state.counters["instructions/s"] =
        benchmark::Counter(static_cast<double>(m.cpu().instructions() - before), benchmark::Counter::kIsRate);
}
BENCHMARK(GuestLoop)->Unit(benchmark::kMillisecond);

}  // namespace
