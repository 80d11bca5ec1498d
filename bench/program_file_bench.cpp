// Program file timings: loading a 10,000-line program file and merging the same listing.
#include <benchmark/benchmark.h>

#include <string>

#include "program/program_store.h"
#include "machine/machine_config.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"

using namespace lyn::progfile;

namespace {

constexpr int kLines = 10000;

// Short lines in procedures of 50 lines: 10,000 lines fit in conventional memory that way.
std::string listing_text() {
    static const char* const kBody[] = {"IF a% > 3", "PRINT a%", "a% = a% + 1", "ENDIF"};
    std::string text;
    for (int i = 0; i < kLines; ++i) {
        text += i % 50 == 0 ? "PROCEDURE p" + std::to_string(i / 50) : std::string(kBody[i % 4]);
        text += "\r\n";
    }
    return text;
}

// The merge fills the program from BIG.LST, and saving it then makes the BIG file that the load
// benchmark reads, so the order of the three calls matters.
struct Fixture {
    ToolSession session{lyn::machine::MachineConfig{}};
    Fixture() {
        std::string text = listing_text();
        session.put_file("BIG.LST", text.data(), text.size());
        merge_listing(session.program(), session.source(), "BIG");
        save_program(session.program(), "BIG");
    }
};

// The static is built on the first call, which each benchmark makes before its timed loop, and
// both then share the one session.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadProgramFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        LoadStatus s = load_program(f.session.program(), "BIG");
        benchmark::DoNotOptimize(s);
    }
    state.counters["lines"] = f.session.program().store.total_lines();
}
BENCHMARK(BM_LoadProgramFile)->Unit(benchmark::kMillisecond);

void BM_MergeListing(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // The clear sits inside the timed loop, so its cost counts towards each merge.
        f.session.program().clear();
        merge_listing(f.session.program(), f.session.source(), "BIG");
    }
    state.counters["lines"] = f.session.program().store.total_lines();
}
BENCHMARK(BM_MergeListing)->Unit(benchmark::kMillisecond);

}  // namespace
