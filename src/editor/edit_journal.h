// The edit journal: every line change the editor stores is appended to a file
// outside the program's folder, so that a session that dies (killed, a power
// cut) loses nothing that was typed. The file is keyed by the program's host
// path and holds the program as it was when the journal began (the base),
// then the changes:
//
//   LYN-JOURNAL 1\n
//   P <base lines> <length> <crc>:<host path>\n
//   B 0 <length> <crc>:<text of base line>\n         one per base line
//   S|I|D <line> <length> <crc>:<text>\n             store, insert empty, delete
//
// The crc (8 hex digits, CRC-32) covers everything from the tag to the end of
// the text. A record without its newline at the end of the file is the one a
// kill cut short and is ignored; any other record that does not read is damage,
// and what came before it is still usable.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lyn::editor::journal {

enum class Op : char { store = 'S', insert = 'I', remove = 'D' };

struct Change {
    Op op = Op::store;
    uint32_t line = 0;
    std::string text;  // store only
    bool operator==(const Change&) const = default;
};

struct Contents {
    enum class State {
        complete,    // every record read
        torn,        // the last record was cut short; the rest is whole
        damaged,     // a record in the middle does not read; changes holds those before it
        unreadable,  // no header or no whole base: nothing to recover from
    };
    State state = State::unreadable;
    std::string host_path;
    std::vector<std::string> base;
    std::vector<Change> changes;
};

Contents read_journal(std::string_view bytes);
std::string encode_start(std::string_view host_path, const std::vector<std::string>& base);
std::string encode_change(const Change& change);

// Applies the changes in order; stops at the first whose line does not exist
// and returns how many were applied.
size_t apply_changes(std::vector<std::string>& lines, const std::vector<Change>& changes);

// $XDG_STATE_HOME/lyn, else ~/.local/state/lyn; empty when neither is known.
std::string state_directory();
// The journal file of a program: its name and a hash of its whole host path.
std::string journal_file(const std::string& directory, const std::string& host_path);

// The journal of the program being edited. Nothing is written until the first
// change; each record is one write(2), so what was recorded survives the process.
class JournalFile {
public:
    JournalFile() = default;
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // A new journal for this program; the old file (of another program, say) is left alone.
    void begin(std::string file, std::string host_path, std::vector<std::string> base);
    // False once writing failed; the journal is then off until the next begin.
    bool record(const Change& change);
    // The program was saved or the session ends cleanly: the file goes.
    void clear();
    void stop();  // no more records until the next begin
    const std::string& file() const { return m_file; }
    bool active() const { return m_active; }

private:
    void close_file();
    std::string m_file;
    std::string m_host_path;
    std::vector<std::string> m_base;
    int m_fd = -1;
    bool m_active = false;
};

}  // namespace lyn::editor::journal
