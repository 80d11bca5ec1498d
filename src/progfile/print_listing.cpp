// Printed listings and the LIST/LLIST statements.
#include "progfile/print_listing.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "program/program_store.h"
#include "machine/dos_stream.h"
#include "machine/machine.h"
#include "progfile/file_names.h"
#include "progfile/listing.h"

namespace lyn::progfile {

namespace {

// Must match the format in line_number_prefix, because the wrap indentation counts on it. Five
// digits suffice, as the highest 16-bit line prints as 65536.
constexpr int kLineNumberWidth = 7;  // "nnnnn: "
constexpr std::string_view kCrLf = "\r\n";

// "    1: " in front of a printed line.
int line_number_prefix(uint16_t line, char* out) {
    return std::snprintf(out, 16, "%5u: ", static_cast<unsigned>(line) + 1);
}

// An unset callback means the listing is never asked to stop.
bool stop_requested(const std::function<bool()>& f) { return f && f(); }

// Counts printed lines into pages.
class Pager {
public:
    // Only references are kept, so options, callbacks and output must outlive the pager.
    Pager(const PrintOptions& o, const PrintSeams& s, const PrintOutput& out) : m_o(o), m_s(s), m_out(out) {}
    // False when the print is to stop.
    bool line_done() {
        // Counts output lines, so each piece of a wrapped line uses up page space. With a page
        // length of 3, the third call goes on to the form feed.
        if (m_o.page_length == 0 || ++m_count < m_o.page_length) return true;
        m_count = 0;
        if (!m_out(&kFormFeed, 1)) return false;
        // The form feed goes out before the wait, so the page is already ejected when the user is
        // asked.
        if (m_o.page_wait && m_s.wait_for_page && !m_s.wait_for_page()) return false;
        return !stop_requested(m_s.break_requested);
    }

private:
    const PrintOptions& m_o;
    const PrintSeams& m_s;
    const PrintOutput& m_out;
    uint16_t m_count = 0;
};

}  // namespace

bool print_listing(Program& p, uint16_t first, uint16_t end, const PrintOptions& o, const PrintSeams& seams,
                   const PrintOutput& out) {
    // A width below 2 could not make progress; continuation indentation is kept below the width.
    const size_t width = std::max<size_t>(o.width, 2);
    Pager pager(o, seams, out);
    std::string text;
    // The walk returns nothing, so the visitor reports failure here; `return ok = false` both
    // records it and ends the walk.
    bool ok = true;
    int skip_block = -1;
    for_each_display_line(p, first, end, [&](const DisplayLine& d) {
        if (d.block == skip_block) return true;
        // After a folded head the remaining lines of its block are passed over, so a folded block
        // prints as one line. The value -1 matches no block.
        skip_block = d.folded_head ? d.block : -1;
        if (stop_requested(seams.break_requested)) return ok = false;
        text.clear();
        size_t indent = d.text.find_first_not_of(' ');
        // A blank line has no first character to find and would otherwise give a huge indent.
        if (indent == std::string_view::npos) indent = d.text.size();
        if (o.line_numbers) {
            char prefix[16];
            text.append(prefix, static_cast<size_t>(line_number_prefix(d.line, prefix)));
            indent += kLineNumberWidth;
        }
        text += d.text;
        // Wrapped pieces start two columns inside the line's own text. The limit of width - 2
        // leaves room for at least one character per piece, without which the loop below would not
        // end.
        const size_t continuation = std::min(indent + 2, width - 2);
        size_t at = 0;  // the rest still to print starts here, after `lead` blanks
        size_t lead = 0;
        // A rest that just fits the width is printed whole; a longer one is cut at width - 1. With
        // width 10, no indent and 25 characters, the pieces take 9, 7, 7 and 2 characters, the
        // later ones behind two blanks.
        while (lead + (text.size() - at) > width) {
            const size_t take = width - 1 - lead;
            std::string piece(lead, ' ');
            piece.append(text, at, take);
            piece += kCrLf;
            if (!out(piece.data(), piece.size()) || !pager.line_done()) return ok = false;
            at += take;
            lead = continuation;
        }
        // Prints the last piece, which is the whole line when nothing was wrapped; an empty line
        // still gets its CR LF.
        std::string piece(lead, ' ');
        piece.append(text, at, std::string::npos);
        piece += kCrLf;
        if (!out(piece.data(), piece.size()) || !pager.line_done()) return ok = false;
        return true;
    });
    // Goes out after a stopped print too, and its outcome does not affect the result.
    if (o.form_feed_at_end) out(&kFormFeed, 1);
    p.store.locate(p.store.current_line());
    return ok;
}

bool print_to_printer(Program& p, uint16_t first, uint16_t end, const PrintOptions& o, const PrintSeams& seams) {
    machine::DosStream printer(p.machine.dos());
    if (printer.open("LPT1", machine::DosStream::Mode::Write) != 0) return false;
    bool ok = print_listing(p, first, end, o, seams,
                            [&](const char* bytes, size_t count) { return printer.write(bytes, count) == 0; });
    // close() stands first so that it runs even if printing failed.
    return printer.close() == 0 && ok;
}

namespace {

bool is_printer_device(std::string_view name) {
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    // Only the colon at index 4 is required, so text after it is accepted; is_console by contrast
    // needs an exact length of 4.
    return name.size() >= 5 && up(name[0]) == 'L' && up(name[1]) == 'P' && up(name[2]) == 'T' && name[4] == ':';
}
bool is_console(std::string_view name) {
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    return name.size() == 4 && up(name[0]) == 'C' && up(name[1]) == 'O' && up(name[2]) == 'N' && name[3] == ':';
}

// The plain listing loop of LIST.
void list_lines(Program& p, const PrintOutput& out, const std::function<bool()>& break_requested) {
    // Unlike print_listing, this neither wraps nor numbers lines, and it also lists the lines
    // inside folded blocks.
    for_each_display_line(p, 0, p.store.total_lines(), [&](const DisplayLine& d) {
        if (stop_requested(break_requested)) return false;
        return out(d.text.data(), d.text.size()) && out(kCrLf.data(), kCrLf.size());
    });
}

}  // namespace

void list_statement(Program& p, std::optional<std::string_view> name, const PrintOutput& screen,
                    const std::function<bool()>& break_requested) {
    if (!name || is_console(*name)) {
        list_lines(p, screen, break_requested);
        return;
    }
    // The device name is opened without its colon: "LPT2:" becomes "LPT2".
    std::string target =
        is_printer_device(*name) ? std::string(name->substr(0, 4)) : prepare_file_name(*name, kListingExtension);
    // list_lines has no result, so success is read from the stream's error state. A break sets no
    // error by itself and ends the list early.
    auto list_to = [&](machine::DosStream& file) {
        list_lines(
            p, [&](const char* b, size_t n) { return file.write(b, n) == 0; }, break_requested);
        return file.error() == 0;
    };
    // Only a disk file takes the replacing path with its backup; a printer is opened and written
    // directly.
    if (!is_printer_device(*name)) {
        write_replacing(p.machine.dos(), target, Backup::Make, list_to);
        return;
    }
    machine::DosStream file(p.machine.dos());
    if (file.open(target, machine::DosStream::Mode::Write) != 0) return;
    list_to(file);
    file.close();
}

// The Print commands' path, without the page wait: a running program has no status line to ask on.
void llist_statement(Program& p, const PrintOptions& o, const std::function<bool()>& break_requested) {
    PrintOptions no_wait = o;
    no_wait.page_wait = false;
    print_to_printer(p, 0, p.store.total_lines(), no_wait, PrintSeams{break_requested, {}});
}

}  // namespace lyn::progfile
