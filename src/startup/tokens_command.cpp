// `lyn --tokens FILE`: every line of a listing through the tokenizer, one names table for
// all, printed as the token words before any optimisation, or after the peephole pass with
// --optimised.
#include "startup/tokens_command.h"

#include <fstream>
#include <iterator>
#include <string>

#include "errors/run_error.h"
#include "progfile/tool_session.h"
#include "startup/host_files.h"
#include "startup/text_encoding.h"
#include "tokenizer/line_tokenizer.h"
#include "tokenizer/token_catalogue.h"
#include "tokenizer/names_table.h"

namespace lyn::startup {

// Cuts a listing into lines and prints one row for each: C with the structure class and the token
// words in decimal, or E with the farthest column the tokenizer reached. tokens_command refuses
// unreadable files and program files, converts the rest to code page 437 and passes it on. The
// names table lives across all lines, so their order matters. A refused line is only a row in the
// output and leaves the exit status at 0; a RunError ends the listing with 1.
void print_token_lines(std::string_view listing, std::FILE* out, bool optimised, bool with_names) {
    tokenizer::NamesTable names;
    names.set_lower_names(true);  // LN is on unless the configuration says otherwise
    tokenizer::LineTokenizer tokenizer(names);
    tokenizer.set_optimise(optimised);
    std::string row;
    while (!listing.empty()) {
        size_t end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        // "A\nB" and "A\nB\n" both give two rows: a final line feed adds none, while an empty line
        // in between gets its own.
        listing = end == std::string_view::npos ? std::string_view{} : listing.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        row.clear();
        try {
            tokenizer.tokenize_line(line);
            row += 'C';
            row += std::to_string(tokenizer.structure_class());
            const auto words = tokenizer.tokens();
            for (uint16_t w : words) {
                row += ' ';
                // Class 3 with the words 12 and 40 prints as "C3 12 40".
                row += std::to_string(w);
            }
            if (with_names) row += " ; " + tokens::disassemble(words.data(), words.size());
        } catch (const tokenizer::SyntaxError&) {
            // Assigned, not appended, so that nothing of a partly built row remains.
            row = "E" + std::to_string(tokenizer.farthest_column());
        }
        row += '\n';
        std::fputs(row.c_str(), out);
    }
}

int tokens_command(const CommandLine& cl) {
    if (cl.mode_args.empty()) {
        std::fprintf(stderr, "lyn: --tokens needs a listing file\n");
        return 2;
    }
    const std::string& file = cl.mode_args[0];
    std::ifstream in(file, std::ios::binary);
    if (const std::string why = unreadable_reason(file); !in || !why.empty()) {
        std::fprintf(stderr, "lyn: cannot read %s: %s\n", file.c_str(), why.empty() ? "cannot open it" : why.c_str());
        return 2;
    }
    if (progfile::ToolSession::is_program_file(file)) {
        std::fprintf(stderr, "lyn: --tokens needs a listing; %s is a program file (--list prints its text)\n",
                     file.c_str());
        return 2;
    }
    std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        // --no-optimise wins when both switches are given.
        print_token_lines(listing_to_code_page(listing, cl.encoding), stdout, cl.optimised && !cl.no_optimise,
                          cl.token_names);
    } catch (const runtime::RunError& e) {
        // The rows finished before the error go out first, ahead of the message on stderr.
        std::fflush(stdout);
        std::fprintf(stderr, "lyn: run-time error %d while tokenizing (names table full)\n", e.number);
        return 1;
    }
    return 0;
}

}  // namespace lyn::startup
