// The editor's side of the edit journal: every stored line change goes into
// it; a save or a clean quit clears it; at the start (and after a load) a
// journal with changes the file does not have is offered for recovery, and
// recovering replays it line by line, each line checked as if typed.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor/screen_editor.h"
#include "errors/run_error.h"
#include "gui/alert.h"
#include "machine/machine.h"
#include "system/system.h"
#include "tokenizer/syntax_error.h"

namespace lyn::editor {

using program::LineChange;

namespace fs = std::filesystem;

namespace {

// An alert shows "|" and "\" only quoted.
std::string alert_quoted(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '|' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

bool read_whole_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Kept beside the journals, out of the way of the next one, so that nothing is lost.
std::string set_aside(const std::string& file, std::string_view suffix) {
    const std::string aside = file + std::string(suffix);
    std::error_code error;
    fs::rename(file, aside, error);
    if (error) fs::remove(file, error);
    return aside;
}

}  // namespace

std::string ScreenEditor::program_host_path() {
    std::string host;
    if (!m_machine.dos().host_path(m_system.current_program_name, host).ok() || host.empty()) return {};
    std::error_code error;
    const fs::path absolute = fs::absolute(host, error);
    return error ? host : absolute.lexically_normal().string();
}

std::vector<std::string> ScreenEditor::program_lines() {
    std::vector<std::string> lines;
    lines.reserve(m_store.total_lines());
    char text[kLineMax + 1];
    for (uint16_t n = 0; n < m_store.total_lines(); ++n) {
        const int length = real_text(n, text);
        std::string_view line(text, static_cast<size_t>(std::max(length, 0)));
        // The indent comes from the lines above, not from the line.
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        lines.emplace_back(line);
    }
    return lines;
}

void ScreenEditor::journal_change(LineChange change, uint16_t line) {
    if (m_journal_muted || !m_journal.active()) return;
    journal::Change record;
    record.line = line;
    switch (change) {
        case LineChange::stored: {
            record.op = journal::Op::store;
            char text[kLineMax + 1];
            const int length = real_text(line, text);
            std::string_view stored(text, static_cast<size_t>(std::max(length, 0)));
            while (!stored.empty() && stored.front() == ' ') stored.remove_prefix(1);
            record.text = std::string(stored);
            break;
        }
        case LineChange::inserted: record.op = journal::Op::insert; break;
        case LineChange::deleted: record.op = journal::Op::remove; break;
    }
    // Said once: the journal stays off until the next save or load begins another.
    if (!m_journal.record(record)) status_text("Edit journal off: it cannot be written");
}

void ScreenEditor::restart_journal() {
    if (!m_system.keep_journal) return;
    const std::string host = program_host_path();
    const std::string directory = journal::state_directory();
    if (host.empty() || directory.empty()) {
        m_journal.begin({}, {}, {});
        return;
    }
    m_journal.begin(journal::journal_file(directory, host), host, program_lines());
}

void ScreenEditor::journal_saved() {
    m_journal.clear();
    restart_journal();
}

void ScreenEditor::offer_recovery() {
    if (!m_system.keep_journal) return;
    const std::string host = program_host_path();
    const std::string directory = journal::state_directory();
    if (host.empty() || directory.empty()) return restart_journal();
    const std::string file = journal::journal_file(directory, host);
    std::string bytes;
    if (!read_whole_file(file, bytes)) return restart_journal();
    journal::Contents found = journal::read_journal(bytes);
    const std::string name = alert_quoted(m_system.current_program_name);
    if (found.state == journal::Contents::State::unreadable) {
        const std::string aside = set_aside(file, ".damaged");
        gui::alert(m_system, 1,
                   "The edit journal of " + name + "|is damaged and was set aside as|" +
                       alert_quoted(fs::path(aside).filename().string()),
                   1, "Return");
        return restart_journal();
    }
    // Another program's journal under the same hash is not this one's to drop.
    if (found.host_path != host) return restart_journal();
    std::error_code error;
    const auto program_time = fs::last_write_time(host, error);
    const bool saved_since = !error && program_time > fs::last_write_time(file, error) && !error;
    const std::vector<std::string> lines = program_lines();
    std::vector<std::string> after = found.base;
    const size_t usable = journal::apply_changes(after, found.changes);
    const bool damaged = found.state == journal::Contents::State::damaged || usable < found.changes.size();
    found.changes.resize(usable);
    if (saved_since || found.changes.empty() || after == lines) {
        fs::remove(file, error);
        return restart_journal();
    }
    std::string text = "Unsaved changes to " + name + " were found:|" + std::to_string(found.changes.size()) +
                       " line changes in the edit journal.";
    if (damaged) text += "|The journal is damaged after them.";
    if (gui::alert(m_system, 2, text, 1, "_Recover|_Discard") != 1) {
        set_aside(file, ".discarded");
        return restart_journal();
    }
    // The replay writes a new journal; the old one stays aside until the next recovery.
    set_aside(file, ".recovered");
    replay_journal(found, lines);
}

void ScreenEditor::replay_journal(const journal::Contents& found, const std::vector<std::string>& lines) {
    const bool checking = m_source.set_name_checking(false);
    // The changes were made to the program the journal began with; the file may hold another.
    if (found.base != lines) {
        m_journal_muted = true;
        m_program.clear();
        m_store.locate(0);
        for (const auto& line : found.base) m_builder.insert_text(line);
        m_journal_muted = false;
    }
    restart_journal();
    size_t done = 0, refused = 0;
    try {
        for (const journal::Change& change : found.changes) {
            m_store.locate(static_cast<uint16_t>(change.line));
            switch (change.op) {
                case journal::Op::store:
                    // A line the check refuses now is kept as a comment, as a merge keeps it.
                    try {
                        m_builder.store_text(change.text);
                    } catch (const tokenizer::SyntaxError&) {
                        if (change.line < m_store.total_lines()) m_store.delete_line();
                        m_store.locate(static_cast<uint16_t>(change.line));
                        m_builder.insert_text(change.text);
                        ++refused;
                    }
                    break;
                case journal::Op::insert: m_store.insert_empty_line(); break;
                case journal::Op::remove: m_store.delete_line(); break;
            }
            ++done;
        }
    } catch (const runtime::RunError&) {
        // The store is full: what went in stays; the rest is in the journal set aside.
    }
    m_source.set_name_checking(checking);
    m_store.changed = true;
    m_top = 0;
    m_store.locate(0);
    show_line(0);
    redraw_window();
    std::string message = std::to_string(done) + " changes recovered";
    if (done < found.changes.size()) message += ", " + std::to_string(found.changes.size() - done) + " did not fit";
    if (refused) message += ", " + std::to_string(refused) + " refused (kept as comments)";
    status_text(message);
}

}  // namespace lyn::editor
