// Tokenizer timings: a 10,000-line listing of mixed statements, line by line with one
// names table, as a merged listing or a program load through the tokenizer would go.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"

using namespace lyn::tokenizer;

namespace {

// A mix of the common line forms; the names repeat, as in a real program.
const char* const kMix[] = {
    "' a comment line",
    "total=0",
    "FOR i%=1 TO 100 STEP 2",
    "  score(i%)=score(i%)+i%*2.5",
    "  IF score(i%)>limit THEN PRINT \"over \";i%",
    "  name$(i%)=LEFT$(first$,3)+\" \"+MID$(last$,2,4)",
    "NEXT i%",
    "PROCEDURE show(VAR t,n%)",
    "  LOCAL k%",
    "  PRINT AT(1,2);\"total: \";t,n%",
    "RETURN",
    "show(total,3)",
    "SELECT total",
    "CASE 1 TO 99,200",
    "DEFAULT",
    "ENDSELECT",
    "WHILE a<10 AND NOT done!",
    "  a+=1",
    "WEND",
    "OPEN \"data.txt\" FOR OUTPUT AS #1",
    "PRINT #1,total;\",\";a",
    "CLOSE #1",
    "BOX 10,10,x+100,y+50",
    "DATA 1,2,3,hello",
    "EXIT IF x=0 OR y<>3",
};

std::vector<std::string> listing() {
    std::vector<std::string> lines;
    for (size_t i = 0; i < 10000; ++i) lines.emplace_back(kMix[i % (sizeof kMix / sizeof kMix[0])]);
    return lines;
}

void BM_TokenizeListing(benchmark::State& state) {
    auto lines = listing();
    NamesTable names;
    names.set_lower_names(true);
    LineTokenizer t(names);
    int64_t words = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) words += t.tokenize_line(line);
        benchmark::DoNotOptimize(words);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_TokenizeListing)->Unit(benchmark::kMillisecond);

}  // namespace
