// Translating a 10,000-line program: main part and 100 procedures with loops, IFs, SELECTs, locals and DATA.
#include <benchmark/benchmark.h>

#include <vector>

#include "program/program_store.h"
#include "machine/machine.h"
#include "tokenizer/token_catalogue.h"
#include "program/primitive_table.h"
#include "translator/translator.h"

using namespace lyn;
namespace tok = tokens::tok;

namespace {

// Collects the token words of one line and appends it to the store. Calls to t() chain, each
// adding one token, and line() ends the chain: it stores what was gathered and leaves words empty
// for the next line.
struct Builder {
    lyn::program::ProgramStore& store;
    std::vector<uint16_t> words;

    Builder& t(uint16_t token, std::initializer_list<uint16_t> ops = {}) {
        // The token goes in as its primitive's address, with its operand words directly after it.
        words.push_back(lyn::program::primitive_address(token));
        words.insert(words.end(), ops);
        return *this;
    }
    void line(bool head = false) {
        store.locate(store.total_lines());
        static const uint8_t text[] = "line";
        lyn::program::StoredLine s;
        // The stored line points into words itself, so words may be cleared only after store_line
        // has run. Each word counts as two bytes.
        s.tokens = words.data();
        s.token_bytes = static_cast<uint16_t>(words.size() * 2);
        s.packed = text;
        s.packed_bytes = 4;
        s.procedure_head = head;
        store.store_line(s);
        words.clear();
    }
};

// Ten lines of loop body: 4 + the nested FOR, IF, SELECT.
void body(Builder& b, uint16_t var) {
    // The FOR, IF and SELECT opened in this body are all closed within it, so bodies can follow
    // one another in any number.
    b.t(tok::push_word, {1}).t(tok::push_word, {9}).t(tok::for_long, {var, 0, 0}).line();
    b.t(tok::push_long, {var, 0}).t(tok::if_test, {0}).line();
    b.t(tok::push_long, {4, 0}).t(tok::push_word, {1}).t(tok::real_add).t(tok::store_long, {4, 0}).line();
    b.t(tok::else_jump, {0}).line();
    b.t(tok::push_word, {1}).t(tok::exit_if, {0}).line();
    b.t(tok::endif).line();
    b.t(tok::push_long, {var, 0}).t(tok::select_head, {0}).line();
    b.t(tok::case_head, {0}).t(tok::push_word, {3}).t(tok::case_list_end, {0}).line();
    b.t(tok::endselect).line();
    b.t(tok::next_long, {var, 0, 0}).line();
}

void BM_TranslateTenThousandLines(benchmark::State& state) {
    machine::Machine m;
    lyn::program::ProgramStore store{m};
    translator::Translator tr{m, store};
    translator::NameCounts counts{};
    for (size_t k = 0; k < 6; ++k) counts[k] = 64;
    counts[translator::kProcedureKind] = 128;
    // 128 procedures and 128 labels leave room for the 99 of each that the loop below defines.
    counts[translator::kLabelKind] = 128;

    Builder b{store, {}};
    for (int i = 0; i < 10; ++i) body(b, 8);  // main: 100 lines
    // Each procedure has 100 lines: head, locals, label, DATA, 9 bodies of 10 lines, 5 assignments
    // and the return. 99 of them and the 100 lines of main make 10,000, so the filling loop after
    // this one adds lines only when these counts are lowered.
    for (uint16_t p = 0; p < 99; ++p) {
        b.t(tok::procedure, {static_cast<uint16_t>(p * 4), 0, 0}).line(true);
        b.t(tok::local_long, {4, 0}).t(tok::local_long, {12, 0}).line();
        b.t(tok::label, {static_cast<uint16_t>(p * 16)}).line();
        b.t(tok::data, {0, 0, 2, 'x'}).line();
        for (int i = 0; i < 9; ++i) body(b, 12);
        for (int i = 0; i < 5; ++i) b.t(tok::push_long, {12, 0}).t(tok::store_long, {16, 0}).line();
        b.t(tok::return_proc).line();
    }
    while (store.total_lines() < 10000) b.t(tok::push_word, {0}).t(tok::store_long, {20, 0}).line();

    for (auto _ : state) {
        const auto r = tr.translate(counts, {});
        if (!r.ok()) state.SkipWithError("translation failed");
        benchmark::DoNotOptimize(r);
    }
    state.counters["lines"] = store.total_lines();
}
BENCHMARK(BM_TranslateTenThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace
