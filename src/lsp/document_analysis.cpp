// The analysis runs the document through the same tokenizer, store, lister and
// translator as `--list` and `--check`, on a tool machine of its own, so that what an
// editor shows can never drift from what the system would say of the file.
#include "lsp/document_analysis.h"

#include <algorithm>
#include <memory>

#include "program/program_store.h"
#include "host/cp437.h"
#include "machine/machine_config.h"
#include "progfile/listing.h"
#include "progfile/program_builder.h"
#include "progfile/tool_session.h"
#include "errors/run_error.h"
#include "tokenizer/names_table.h"
#include "tokenizer/syntax_error.h"
#include "translator/translator.h"

namespace lyn::lsp {

namespace {

// Matched against the first token of a stored line to tell whether the line defines a name.
constexpr uint16_t kProcedureToken = 572, kFunctionToken = 914, kStringFunctionToken = 915;
constexpr uint16_t kDeffnSkipToken = 974, kLabelToken = 984;
// Indexed by a name's kind modulo 6, so the order must follow the numbering of the kinds.
constexpr std::string_view kScalarSuffixes = "#%!&|$";

// The first tokenize of each inserted line, kept: the builder tokenizes a refused
// line a second time as its "'=>>" comment.
class RecordingSource : public progfile::LineSource {
public:
    // tokenizer may be null; a refused line is then reported at column 0. Both objects must
    // outlive this one.
    RecordingSource(progfile::LineSource& inner, progfile::TokenizerSource* tokenizer)
        : m_inner(inner), m_tokenizer(tokenizer) {}

    // Must come before each insert_text, or the fields go on describing the line before.
    void begin_line() { m_first = true; }

    void tokenize(std::string_view line, progfile::TokenizedLine& out) override {
        // The result is recorded before the throw, because the builder answers the SyntaxError by
        // calling again for the comment form, and that second call must not replace the first
        // result.
        const bool ok = m_inner.tokenizes(line, out);
        if (m_first) record(ok, out);
        if (!ok) throw tokenizer::SyntaxError{};
    }
    bool set_name_checking(bool on) override { return m_inner.set_name_checking(on); }

    // column has a meaning only after a refusal; the token, name and text fields only after an
    // accepted line.
    bool accepted = false;
    int column = 0;
    bool procedure_head = false;
    std::vector<uint16_t> tokens;
    std::vector<progfile::NameOccurrence> occurrences;
    std::string text;

private:
    void record(bool ok, const progfile::TokenizedLine& out) {
        m_first = false;
        accepted = ok;
        occurrences.clear();
        tokens.clear();
        text.clear();
        if (!ok) {
            column = m_tokenizer ? m_tokenizer->farthest_column() : 0;
            return;
        }
        // Copied, since out belongs to the caller and the fields are read after insert_text has
        // returned.
        tokens.assign(out.tokens.begin(), out.tokens.end());
        occurrences.assign(out.occurrences.begin(), out.occurrences.end());
        text.assign(out.text);
        procedure_head = out.procedure_head;
    }

    progfile::LineSource& m_inner;
    progfile::TokenizerSource* m_tokenizer;
    bool m_first = true;
};

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    // A final line break adds no empty line, while blank lines inside the text are kept:
    // "a\r\n\r\nb\n" gives "a", "" and "b".
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
    }
    return lines;
}

// The line in code page 437; characters it has not become "?".
void to_cp437(std::string_view utf8, std::string& out, std::vector<int>& columns) {
    // Each output byte gets the column where its character starts in the document, counted in
    // UTF-16 units. The loop relies on decode_utf8 to move pos on, even when decoding fails.
    out.clear();
    columns.clear();
    int column = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        const bool ok = host::decode_utf8(utf8, pos, cp);
        int ch = ok && cp < 0x80 ? static_cast<int>(cp) : ok ? host::unicode_to_cp437(cp) : -1;
        if (ch < 0) ch = '?';
        out += static_cast<char>(ch);
        columns.push_back(column);
        // Characters from 0x10000 up take two UTF-16 units but still one output byte: an é, an
        // emoji and an x give columns 0, 1, 3 and the end 4.
        column += ok && cp >= 0x10000 ? 2 : 1;
    }
    // The extra entry is the line's end, so a span may use the index raw.size() and an empty line
    // still has one column.
    columns.push_back(column);
}

std::string to_utf8(std::string_view cp437) {
    std::string out;
    for (char raw : cp437) {
        const auto c = static_cast<unsigned char>(raw);
        // Control codes pass through as they are, so a tab stays a tab and does not go through the
        // character table.
        if (c < 0x20 || c == 0x7F)
            out += static_cast<char>(c);
        else
            out += host::cp437_utf8(c);
    }
    return out;
}

// The raw character under column `expanded` of the merge's tab-expanded line.
int raw_index(std::string_view raw, int expanded) {
    int col = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A tab covers the columns up to the next stop. With stops 8 apart, columns 0 to 7 of
        // "\tX" all give index 0, and column 8 gives index 1.
        const int next = raw[i] == '\t' ? (col / progfile::kTabWidth + 1) * progfile::kTabWidth : col + 1;
        if (expanded < next) return static_cast<int>(i);
        col = next;
    }
    return static_cast<int>(raw.size());
}

// Byte positions in a line, with end one past the last character.
struct Word {
    int start, end;
};

// Plain ASCII ranges keep the result independent of the locale and leave out the accented letters
// of code page 437.
bool word_start(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool word_char(unsigned char c) { return word_start(c) || (c >= '0' && c <= '9') || c == '.'; }

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; };
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The words of a line spelled `name`, outside string literals, in order.
std::vector<Word> words_named(std::string_view line, std::string_view name) {
    std::vector<Word> found;
    size_t i = 0;
    while (i < line.size()) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        // A string without a closing quote runs to the end of the line, so nothing after it counts
        // as a word.
        if (c == '"') {
            size_t close = line.find('"', i + 1);
            i = close == std::string_view::npos ? line.size() : close + 1;
            continue;
        }
        if (!word_start(c)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && word_char(static_cast<unsigned char>(line[end]))) ++end;
        if (same_word(line.substr(i, end - i), name)) found.push_back({static_cast<int>(i), static_cast<int>(end)});
        i = end;
    }
    return found;
}

// The first token must suit the kind of the name: a function called on a procedure's head line is
// not taken for a definition.
bool is_definition_head(const std::vector<uint16_t>& tokens, int kind) {
    if (tokens.empty()) return false;
    if (kind == tokenizer::kind::kProcedure) return tokens[0] == kProcedureToken;
    if (kind == tokenizer::kind::kLabel) return tokens[0] == kLabelToken;
    return tokens[0] == kFunctionToken || tokens[0] == kStringFunctionToken || tokens[0] == kDeffnSkipToken;
}

// Reads tokens[0], so call it only once is_definition_head has accepted the line.
DefinitionKind definition_kind(const std::vector<uint16_t>& tokens, int kind) {
    if (kind == tokenizer::kind::kProcedure) return DefinitionKind::Procedure;
    if (kind == tokenizer::kind::kLabel) return DefinitionKind::Label;
    return tokens[0] == kDeffnSkipToken ? DefinitionKind::DefFn : DefinitionKind::Function;
}

bool is_program_name_kind(int kind) {
    return kind == tokenizer::kind::kProcedure || kind == tokenizer::kind::kNumericFunction ||
           kind == tokenizer::kind::kStringFunction || kind == tokenizer::kind::kLabel;
}

std::string trimmed(std::string_view s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(' ');
    return std::string(s.substr(a, b - a + 1));
}

// Leaves out the indentation. A blank line gives an empty span at its end, which the extra entry
// in columns makes possible.
TextSpan whole_line(const DocumentAnalysis& a, int line) {
    const std::string& raw = a.cp437_lines[static_cast<size_t>(line)];
    const std::vector<int>& cols = a.columns[static_cast<size_t>(line)];
    size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos) first = raw.size();
    return {line, cols[first], cols.back()};
}

// Fills the analysis in one run: the merge yields syntax errors, uses and definitions; the stored
// program then yields the listed text and the name list; the translator adds structure errors
// last.
class Analyser {
public:
    explicit Analyser(DocumentAnalysis& a) : m_a(a) {}

    void run(std::string_view text) {
        m_a.lines = split_lines(text);
        const size_t n = m_a.lines.size();
        m_a.cp437_lines.resize(n);
        m_a.columns.resize(n);
        m_a.shown.assign(n, std::nullopt);
        // The columns must be ready before the merge, as each problem and name found there is
        // turned into a span through them.
        for (size_t i = 0; i < n; ++i) to_cp437(m_a.lines[i], m_a.cp437_lines[i], m_a.columns[i]);

        progfile::ToolSession session{machine::MachineConfig{}, false};
        progfile::Program& program = session.program();
        RecordingSource source(session.source(), dynamic_cast<progfile::TokenizerSource*>(&session.source()));
        // A refused line is stored too, as a comment, so it needs its own mark to keep that
        // comment out of the shown text.
        std::vector<bool> refused(n, false);
        std::vector<bool> stored(n, false);
        bool any_refused = false;
        // Declared outside the try so that the handler knows which line the merge had reached.
        size_t line = 0;
        try {
            const bool checking = source.set_name_checking(false);
            progfile::ProgramBuilder builder(program, source);
            program.store.locate(program.store.total_lines());
            char prepared[progfile::kMergeLineChars];
            for (; line < n; ++line) {
                const std::string& raw = m_a.cp437_lines[line];
                // Merging stops at an end-of-text mark.
                if (!raw.empty() && raw[0] == progfile::kEndOfText) break;
                const int length = progfile::prepare_merge_line(raw + "\n", prepared);
                const std::string_view input(prepared, static_cast<size_t>(length));
                // Arms the recorder for the first tokenize that insert_text makes.
                source.begin_line();
                builder.insert_text(input);
                stored[line] = true;
                if (!source.accepted) {
                    refused[line] = any_refused = true;
                    add_syntax_error(static_cast<int>(line), input, source.column);
                    continue;
                }
                collect_names(static_cast<int>(line), source);
            }
            source.set_name_checking(checking);
            // Runs once the last line is in, and inside the try because it can hit the same limits
            // as the merge.
            program.rebuild_variable_storage();
        } catch (const runtime::RunError& e) {
            // The store's limits end the merge where they strike, as they end a load.
            const int at = static_cast<int>(std::min(line, n ? n - 1 : 0));
            if (n) m_a.problems.push_back({whole_line(m_a, at), limit_message(e.number)});
            return;
        }
        // Store lines and document lines share their numbers, because each document line is
        // inserted in order and takes one place, refused or not.
        const uint16_t total = program.store.total_lines();
        progfile::for_each_display_line(program, 0, total, [&](const progfile::DisplayLine& d) {
            if (d.line < n && stored[d.line] && !refused[d.line]) m_a.shown[d.line] = to_utf8(d.text);
            return true;
        });
        collect_program_names(program);
        // Needs shown filled in, since a definition's detail is taken from its listed line.
        finish_definitions();
        // As --check: a refused line comes first, the structure errors after it may be its echo.
        if (!any_refused) translate(program);
    }

private:
    static std::string limit_message(int number) {
        if (number == 122) return "Proc/Func too big";
        if (number == err::out_of_memory) return "Out of memory";
        return "Error";
    }

    void add_syntax_error(int line, std::string_view input, int farthest) {
        const std::string& raw = m_a.cp437_lines[static_cast<size_t>(line)];
        const std::vector<int>& cols = m_a.columns[static_cast<size_t>(line)];
        // The tokenizer counts from the line's first non-blank character.
        size_t lead = input.find_first_not_of(' ');
        if (lead == std::string_view::npos) lead = input.size();
        // farthest counts from the first non-blank of the expanded input. With tab stops 8 apart,
        // "\tPRINT )" refused at 6 gives expanded column 8 + 6 = 14, which is index 7 of the raw
        // line, the bracket.
        const int at = std::min(raw_index(raw, static_cast<int>(lead) + farthest), static_cast<int>(raw.size()));
        // An error past the last character gives an empty span at the line's end instead of an
        // index outside cols.
        const int end = std::min(at + 1, static_cast<int>(raw.size()));
        m_a.problems.push_back({{line, cols[static_cast<size_t>(at)], cols[static_cast<size_t>(end)]}, "Syntax Error"});
    }

    void collect_names(int line, const RecordingSource& s) {
        const std::string& raw = m_a.cp437_lines[static_cast<size_t>(line)];
        const std::vector<int>& cols = m_a.columns[static_cast<size_t>(line)];
        bool head_taken = false;
        for (const progfile::NameOccurrence& o : s.occurrences) {
            if (!is_program_name_kind(o.kind)) continue;
            // An occurrence that reaches past the normalised text cannot be cut out of it and is
            // dropped.
            if (o.column + o.length > s.text.size()) continue;
            NameUse use;
            use.kind = o.kind;
            // The reference is an offset in bytes, so dividing by the entry size of its kind gives
            // the entry's number: offset 12 with entries of 4 bytes is number 3.
            use.index = static_cast<uint16_t>(o.reference / tokens::name_kind_bytes[o.kind]);
            use.name = s.text.substr(o.column, o.length);
            // The same word counted in the normalised text and in the document's own.
            const std::vector<Word> shown_words = words_named(s.text, use.name);
            // Columns differ between the two texts, but the order of the words does not. For the
            // second add in "add  1 : add 2" one earlier word is counted, so typed[1], at 9 to 12,
            // is its place in the document.
            const size_t nth = static_cast<size_t>(std::count_if(shown_words.begin(), shown_words.end(),
                                                                 [&](const Word& w) { return w.start < o.column; }));
            const std::vector<Word> typed = words_named(raw, use.name);
            // With too few matching words in the raw line, the normalised column serves instead,
            // cut to the line's length so that cols can be indexed.
            Word w = nth < typed.size() ? typed[nth]
                                        : Word{std::min<int>(o.column, static_cast<int>(raw.size())),
                                               std::min<int>(o.column + o.length, static_cast<int>(raw.size()))};
            use.span = {line, cols[static_cast<size_t>(w.start)], cols[static_cast<size_t>(w.end)]};
            // At most one name on a line becomes its definition; a repeat of the name further
            // along is an ordinary use.
            if (!head_taken && is_definition_head(s.tokens, o.kind)) {
                head_taken = true;
                use.definition = true;
                // The detail is left empty and the last line equals the first until
                // finish_definitions sets them.
                Definition d{definition_kind(s.tokens, o.kind), use.name, {}, use.span, line, line};
                // Only the definition's name gains the "$"; the use keeps the spelling found in
                // the text.
                if (d.kind == DefinitionKind::Function && o.kind == tokenizer::kind::kStringFunction &&
                    d.name.back() != '$')
                    d.name += '$';
                m_a.definitions.push_back(d);
            }
            m_a.uses.push_back(std::move(use));
        }
    }

    // Relies on definitions being in line order, which collect_names ensures by running line by
    // line.
    void finish_definitions() {
        const int last = static_cast<int>(m_a.lines.size()) - 1;
        for (size_t i = 0; i < m_a.definitions.size(); ++i) {
            Definition& d = m_a.definitions[i];
            const auto& shown = m_a.shown[static_cast<size_t>(d.first_line)];
            d.detail = shown ? trimmed(*shown) : std::string{};
            // Labels and DefFn definitions keep the single line they were given.
            if (d.kind != DefinitionKind::Procedure && d.kind != DefinitionKind::Function) continue;
            // A procedure's block runs up to the next procedure or function head.
            d.last_line = last;
            for (size_t j = i + 1; j < m_a.definitions.size(); ++j) {
                const Definition& next = m_a.definitions[j];
                if (next.kind == DefinitionKind::Procedure || next.kind == DefinitionKind::Function) {
                    d.last_line = std::max(d.first_line, next.first_line - 1);
                    break;
                }
            }
        }
    }

    void collect_program_names(progfile::Program& program) {
        // Holds one default scalar kind for each initial letter from A to Z.
        const auto defaults = program.names.default_kinds();
        for (int kind = 0; kind < progfile::kNameKinds; ++kind) {
            for (uint16_t i = 0; i < program.names.count(kind); ++i) {
                std::string name(program.names.spelling(kind, i));
                if (name.empty()) continue;
                // Kinds 0 to 5 and 6 to 11 go through the same six suffixes, hence the modulo.
                if (kind < 12) {
                    const int scalar = kind % 6;
                    unsigned char initial = static_cast<unsigned char>(name[0]);
                    if (initial >= 'a' && initial <= 'z') initial = static_cast<unsigned char>(initial - 0x20);
                    const bool letter = initial >= 'A' && initial <= 'Z';
                    // The suffix is left off only where the initial letter's default already
                    // implies it. If T defaults to kind 5, a kind 5 name T stays "T" and a kind 3
                    // one becomes "T&". An initial that is no letter has no default and always
                    // gets the suffix.
                    if (!letter || defaults[static_cast<size_t>(initial - 'A')] != scalar)
                        name += kScalarSuffixes[static_cast<size_t>(scalar)];
                } else if (kind == tokenizer::kind::kStringFunction && name.back() != '$') {
                    name += '$';
                }
                std::string shown = to_utf8(name);
                // Different kinds can end in the same spelling, which is listed once, at its first
                // place.
                if (std::find(m_a.names.begin(), m_a.names.end(), shown) == m_a.names.end())
                    m_a.names.push_back(std::move(shown));
            }
        }
    }

    void translate(progfile::Program& program) {
        try {
            translator::NameCounts counts{};
            // The translator is given the number of names of each kind as the merge left them, so
            // this must follow the last insertion.
            for (int k = 0; k < lyn::program::kNameKinds; ++k) counts[static_cast<size_t>(k)] = program.names.count(k);
            translator::Translator translator(program.machine, program.store);
            const translator::TranslationResult r = translator.translate(counts, program.empty_string);
            if (r.ok()) return;
            const int line = std::clamp(r.line, 0, static_cast<int>(m_a.lines.size()) - 1);
            if (m_a.lines.empty()) return;
            m_a.problems.push_back({whole_line(m_a, line), std::string(translator::structure_message(r.code))});
        } catch (const runtime::RunError& e) {
            // The exception carries no line, so the first line bears the message.
            if (!m_a.lines.empty()) m_a.problems.push_back({whole_line(m_a, 0), limit_message(e.number)});
        }
    }

    DocumentAnalysis& m_a;
};

}  // namespace

DocumentAnalysis analyse_document(std::string_view utf8_text) {
    // Made outside the try, so that there is a result to return when the run throws.
    DocumentAnalysis a;
    try {
        Analyser(a).run(utf8_text);
    } catch (const std::exception&) {
        // A tool machine that cannot be made leaves the document without findings.
    }
    return a;
}

// Both ends count, so a cursor just behind a name still finds it; of two uses that touch, the one
// recorded first wins. The pointer is into a.uses and lasts only as long as that vector is left
// unchanged.
const NameUse* name_use_at(const DocumentAnalysis& a, int line, int character) {
    for (const NameUse& u : a.uses)
        if (u.span.line == line && u.span.start <= character && character <= u.span.end) return &u;
    return nullptr;
}

// character is a UTF-16 column, translated to a byte index through columns; a position past the
// end of the line stops at raw.size().
std::string word_at(const DocumentAnalysis& a, int line, int character) {
    if (line < 0 || static_cast<size_t>(line) >= a.lines.size()) return {};
    const std::string& raw = a.cp437_lines[static_cast<size_t>(line)];
    const std::vector<int>& cols = a.columns[static_cast<size_t>(line)];
    size_t at = 0;
    while (at < raw.size() && cols[at + 1] <= character) ++at;
    // Suffix characters count as part of the word. In "LET A$ = 1" column 6 is the space after the
    // name; the step back lands on "$" and the result is "A$".
    auto inside = [&](size_t i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        return word_char(c) || c == '$' || c == '%' || c == '?';
    };
    // The cursor just after a word still names it.
    if ((at >= raw.size() || !inside(at)) && at > 0 && inside(at - 1)) --at;
    if (at >= raw.size() || !inside(at)) return {};
    size_t first = at, end = at;
    while (first > 0 && inside(first - 1)) --first;
    while (end < raw.size() && inside(end)) ++end;
    // The accepted characters are all ASCII, so these code page 437 bytes are valid UTF-8 as they
    // stand.
    return raw.substr(first, end - first);
}

}  // namespace lyn::lsp
