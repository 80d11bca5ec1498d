// The full-screen editor: the window onto the program, the line buffer that
// holds the line under the cursor, the key loop, and the commands that work on
// lines, blocks, marks, folds, searches and the whole program.
//
//   row 0        menu bar, clock in columns 69-76, arrows in 78 and 79
//   rows 1..R-2  the window: window row k is screen row k + 1
//   row R-1      status line: line (0-4), column (5-8), file name or message
//                from 10, block size in kilobytes (78-79)
//
// Restart points are exceptions caught in the entry's loop: a run-time error
// (runtime::RunError, also the store's limits 122 and -8), a load that found a
// damaged file or New (progfile::LoadRestart), and a syntax error while a line
// is committed (tokenizer::SyntaxError), which keeps the line in the buffer.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/edit_journal.h"
#include "editor/editor_keys.h"
#include "gui/dialog_context.h"
#include "gui/text_screen.h"
#include "machine/far_ptr.h"
#include "progfile/program.h"
#include "progfile/program_builder.h"
#include "progfile/tokenizer_glue.h"
#include "program/program_store.h"
#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"

namespace lyn::system {
struct System;
}
namespace lyn::translator {

using program::LineChange;
using program::ProgramStore;
class Translator;
}  // namespace lyn::translator

namespace lyn::editor {

using program::LineChange;
using program::ProgramStore;

inline constexpr int kLineMax = 240;
inline constexpr uint16_t kWorkAreaBytes = 8000;
inline constexpr int kSearchMax = 60;
inline constexpr int kNumberFieldWidth = 5;
inline constexpr int kStatusTextColumn = 10;
inline constexpr int kClockColumn = 69;
inline constexpr int kRecentreRow = 10;

// What Run, View and direct mode need from the run-time. The editor runs
// without one: it then translates (Test) but reports that nothing can run.
class RunService {
public:
    virtual ~RunService() = default;
    // Store line, first step: the stopped program's variables become invalid.
    virtual void reset() = 0;
    // Runs the translated program from block 0. Returns true at its end, with
    // the program's screen still shown for program_end(); false when it ended
    // through EDIT. A run-time error is thrown as runtime::RunError
    // after error_position() was set.
    virtual bool run_program() = 0;
    virtual machine::FarPtr error_position() const = 0;
    // The program's output screen until a key (View).
    virtual void view() = 0;
    // Direct mode on the run screen. CONT continues a stopped program: true
    // when it then came to its end (Run's "Program end" follows); its errors
    // are thrown as run_program's.
    virtual bool direct_mode() = 0;
    // After run_program or direct_mode said the program came to its end:
    // "Program end" over the program's screen (drawn in pixels on a graphics
    // screen), then the editor's screen comes back.
    virtual void program_end() = 0;
};

// One line as a search or a listing sees it.
using LineBuffer = std::array<char, kLineMax + 1>;

class ScreenEditor {
public:
    explicit ScreenEditor(system::System& system);
    ~ScreenEditor();
    ScreenEditor(const ScreenEditor&) = delete;
    ScreenEditor& operator=(const ScreenEditor&) = delete;

    // Never returns: the system ends through Quit (ProcessExit) or when the host goes away.
    [[noreturn]] void enter();

    void set_run_service(RunService* run) { m_run = run; }

    ProgramStore& store() { return m_store; }
    progfile::Program& program() { return m_program; }
    tokenizer::NamesTable& names_table() { return m_table; }
    progfile::LineSource& line_source() { return m_source; }
    const char* line_buffer() const { return m_line.data(); }
    int cursor_column() const { return m_col; }
    bool insert_mode() const { return m_insert; }

private:
    // ==== entry and main loop (editor_entry.cpp) ====
    void main_entry();
    void show_error_alert();
    void take_command_line();
    void place_error_line();
    [[noreturn]] void key_loop();
    void on_syntax_error();
    void dispatch(uint16_t key);
    void perform(Action action);
    // The next key, or 0 for a mouse event; the clock keeps going meanwhile.
    uint16_t wait_event(bool accept_mouse = true);
    void show_program_to_host();
    void discard_keys();

    // ==== drawing (editor_screen.cpp) ====
    void set_geometry();
    void init_screen();
    void draw_menu_bar();
    void draw_clock();
    void status_text(std::string_view text);  // at column 10, the rest of the row cleared
    void status_file_name();
    void update_status();
    void draw_window_row(int row, std::string_view text, uint8_t attr);
    void draw_program_row(int row, uint16_t line);
    void clear_window_row(int row) { draw_window_row(row, {}, m_colours.text); }
    void scroll_rows(int first_row, int last_row, int by);
    void redraw_window();
    void update_current_line();
    void place_cursor();
    uint8_t line_attr(uint16_t line) const;
    bool in_block(uint16_t line) const;
    void bell();
    int window_rows() const { return m_rows - 2; }
    int last_row() const { return m_rows - 3; }

    // ==== lines as text ====
    // Display text of line n (fold prefix included) into out; the store's position is kept.
    int display_text(uint16_t n, char* out);
    // The line's own text, without a fold prefix (copies, finds in folded heads).
    int real_text(uint16_t n, char* out);
    void show_line(uint16_t n);
    int text_length() const;
    bool line_blank() const;
    int block_of_line(uint16_t n) const;
    bool is_folded_head(uint16_t n) const;
    // The head of a folded block when n is one of its hidden lines, else n.
    uint16_t visible_line(uint16_t n) const;
    // The line after n, with a folded procedure counted as one line.
    uint16_t next_visible(uint16_t n) const;

    // ==== line entry (line_editing.cpp) ====
    void commit_line();
    void store_text(std::string_view text, bool from_editor);
    void goto_line(int n);
    void cursor_right();
    void tab();
    void type_char(uint8_t c);
    void insert_key();
    void delete_char();
    void backspace();
    void new_line();
    void insert_empty_line();
    void delete_line();
    void copy_line();
    void restore_line();
    void kill_eol();
    void output_eol();
    void line_up();
    void line_down();
    void page_up();
    void page_down();
    void end_key();
    void undo();
    void goto_line_prompt();
    // The five-digit field; -1 when cancelled.
    int number_entry(int row, int col);
    void mouse_action();
    void shift_marks(uint16_t after, int by);

    // ==== blocks, marks, folds (block_commands.cpp) ====
    uint16_t line_after_current() const;
    bool block_set() const;
    void unfold_lines(uint16_t first, uint16_t end);
    void set_block_start();
    void set_block_end();
    void copy_block();
    void move_block();
    void delete_block();
    void unset_block();
    void write_block();
    void print_block();
    void read_block();
    void set_mark(int n);
    void goto_mark(int n);
    void fold_one();
    void fold_all();
    void ctrl_k_menu();
    void ctrl_q_menu();
    void block_menu_action(int entry);
    // Inserts a line made from text at the current position (block copy and move).
    void insert_text_line(std::string_view text);
    void insert_beside_block(uint16_t at, std::string_view text);

    // ==== find and exchange (find_exchange.cpp) ====
    int text_entry(std::string_view prompt, std::string& buffer, int size);
    bool find_next();
    void replace_at_cursor();
    bool exchange_next();
    void find_command();
    void exchange_command();
    void search_menu_action(int entry);

    // ==== menus and program commands (editor_commands.cpp) ====
    void pull_down(int which);
    void file_menu_action(int entry);
    void quit();
    // A termination signal ends the session: a changed program goes to its
    // recovery file beside the program's own.
    void keep_work_for_recovery();
    [[noreturn]] void leave_system();
    void new_program();
    void new_program_after_run();
    void after_run(bool program_end, bool discard);
    void take_replaced_program();
    bool save_program(const std::string& name);
    bool backup_may_go();
    void load_program(const std::string& name);
    void merge_file(const std::string& name);
    void print_lines(uint16_t first, uint16_t end);
    std::optional<std::string> select_file(std::string_view title, std::string_view mask);
    int translate();
    int test();
    void run();
    void view();
    void direct_mode();
    void toggle_font();

    // ==== the edit journal (edit_recovery.cpp) ====
    std::string program_host_path();
    // Every line's text as stored, without the indent.
    std::vector<std::string> program_lines();
    void journal_change(LineChange change, uint16_t line);
    // A new journal for the current program and name; the old file stays.
    void restart_journal();
    void journal_saved();
    // Offers the changes a journal holds that the program lacks; restarts the journal.
    void offer_recovery();
    void replay_journal(const journal::Contents& found, const std::vector<std::string>& lines);

    system::System& m_system;
    machine::Machine& m_machine;
    ProgramStore m_store;
    tokenizer::NamesTable m_table;
    tokenizer::LineTokenizer m_tokenizer;
    progfile::TableNames m_names;
    progfile::TokenizerSource m_source;
    progfile::Program m_program;
    progfile::ProgramBuilder m_builder;
    machine::FarPtr m_work_area;
    std::unique_ptr<translator::Translator> m_translator;
    RunService* m_run = nullptr;
    std::unique_ptr<RunService> m_own_run;  // on the run loop, unless a test gives another

    struct Colours {
        uint8_t text, menu, block, hot_selected, hot, selected;
    } m_colours{};
    gui::DialogContext m_dialogs;
    std::optional<gui::TextScreen> m_screen;
    int m_cols = 80;
    int m_rows = 25;

    // ---- the line being edited ----
    LineBuffer m_line{};
    bool m_line_changed = false;
    std::string m_shown_name = "\x01";  // what the host was told last (nothing yet)
    bool m_shown_changed = false;
    // ---- the window ----
    uint16_t m_top = 0;
    int m_row = 0;  // window row of the current line
    int m_col = 0;
    int m_offset = 0;
    int m_status_line = -1;  // the line number last written to the status line
    bool m_insert = true;
    LineBuffer m_eol{};
    LineBuffer m_deleted{};
    // ---- restart state ----
    int m_error = 0;
    machine::FarPtr m_error_position{};
    bool m_load_restart = false;
    bool m_run_after_load = false;
    bool m_keep_line = false;          // a store error left the typed line in the buffer
    uint32_t m_clears_before_run = 0;  // the program's clear count when the run began
    bool m_running = false;            // a run is under way: its errors carry a position
    bool m_at_command = false;         // waiting for a command key: the window's close asks the quit question
    bool m_small_font = false;         // the 8x8 font on EGA and VGA
    bool m_check_names = false;        // ask before a new name is made
    bool m_lower_names = true;         // new names in lower case
    int m_translate_line = -1;         // where the last translation failed
    int m_syntax_shift = 0;            // columns of the fold prefix before the tokenized text
    uint8_t m_mouse_buttons = 0;
    bool m_mouse = false;
    // A press the driver counted, kept for the mouse action: a click whose release came
    // before the editor looked (while it redrew) still counts.
    struct MousePress {
        uint8_t buttons = 0;  // 0: none
        uint16_t x = 0, y = 0;
    } m_press;
    void take_mouse_presses();
    // ---- the edit journal ----
    journal::JournalFile m_journal;
    bool m_journal_muted = false;    // a rebuild the journal's base already holds
    bool m_journal_checked = false;  // the start's offer has been made
    bool m_listing_start = false;    // the command line named a listing
    // ---- find and exchange ----
    std::string m_find;
    std::string m_exchange;
    bool m_nocase = false;
};

// The editor entry that start-up calls.
void enter_editor(system::System& system);

}  // namespace lyn::editor
