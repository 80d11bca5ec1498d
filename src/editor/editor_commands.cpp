// The editor's pull-down menus and the commands on the whole program: load,
// save, merge, write, print, New, Quit, Test, Run, View, direct mode, font.
#include <algorithm>
#include <cctype>

#include "editor/screen_editor.h"
#include "gui/alert.h"
#include "gui/editor_menus.h"
#include "gui/file_selector.h"
#include "gui/menu_box.h"
#include "machine/machine.h"
#include "progfile/file_names.h"
#include "progfile/listing.h"
#include "progfile/print_listing.h"
#include "progfile/program_file.h"
#include "runtime/run_state.h"
#include "system/exit_routine.h"
#include "system/system.h"
#include "translator/structure_errors.h"
#include "translator/translator.h"

namespace lyn::editor {

using program::kUnsetLine;

namespace menu = gui::editor_menu;

namespace {

// clang-format off
// Where Left and Right lead from each pull-down (1 File, 2 Search, 3 Block).
constexpr int kLeftOf[4]  = {0, 3, 1, 2};
// Undoes kLeftOf step by step and wraps round, so Right from Block (3) leads to File (1). Slot 0
// pads the table, as the menus count from 1.
constexpr int kRightOf[4] = {0, 2, 3, 1};
// clang-format on

constexpr std::string_view kYesNo = " _Yes |  _No  ";

}  // namespace

// ---- the pull-downs ----

void ScreenEditor::pull_down(int which) {
    for (;;) {
        gui::MenuList list;
        int column = menu::kFileColumn;
        if (which == 1) {
            list = menu::make_menu(menu::kFileItems);
            if (m_system.ega_vga) list.items[13] = std::string(menu::kFontItem);
            menu::set_check_mark(list.items[11], m_check_names);
            menu::set_check_mark(list.items[12], m_lower_names);
        } else if (which == 2) {
            list = menu::make_menu(menu::kSearchItems);
            menu::set_check_mark(list.items[4], !m_nocase);
            menu::set_check_mark(list.items[5], m_nocase);
            column = menu::kSearchColumn;
        } else {
            list = menu::make_menu(menu::kBlockItems);
            column = menu::kBlockColumn;
        }
        const int chosen = gui::menu(m_dialogs, list, column, menu::kPullDownRow);
        switch (chosen) {
            case gui::menu_result::kNone: return;
            case gui::menu_result::kLeft: which = kLeftOf[which]; continue;
            case gui::menu_result::kRight: which = kRightOf[which]; continue;
            case gui::menu_result::kF1: which = 1; continue;
            case gui::menu_result::kF2: which = 2; continue;
            case gui::menu_result::kF3: which = 3; continue;
            default: break;
        }
        if (which == 1)
            file_menu_action(chosen);
        else if (which == 2)
            search_menu_action(chosen);
        else
            block_menu_action(chosen);
        return;
    }
}

void ScreenEditor::file_menu_action(int entry) {
    auto finish = [this] {
        show_line(std::min(m_store.current_line(), m_store.total_lines()));
        redraw_window();
    };
    switch (entry) {
        case 1:  // Load
            commit_line();
            if (auto name = select_file("Load Program", "*.LYN")) load_program(*name);
            finish();
            break;
        case 2:  // Save
            commit_line();
            save_program(m_system.current_program_name);
            finish();
            break;
        case 3:  // Save As
            commit_line();
            if (auto name = select_file("Save Program", "*.LYN")) save_program(*name);
            finish();
            break;
        case 5:  // Merge
            commit_line();
            if (auto name = select_file("Ascii Merge", "*.LST")) merge_file(*name);
            finish();
            break;
        case 6:  // Write
            commit_line();
            if (auto name = select_file("Ascii Save", "*.LST"))
                progfile::write_listing(m_program, *name, 0, m_store.total_lines());
            finish();
            break;
        case 7: print_lines(0, m_store.total_lines()); break;
        case 9: new_program(); break;
        case 12:
            m_check_names = !m_check_names;
            m_source.set_name_checking(m_check_names);
            break;
        case 13:
            m_lower_names = !m_lower_names;
            m_table.set_lower_names(m_lower_names);
            break;
        case 14:
            if (m_system.ega_vga) toggle_font();
            break;
        case 15: quit(); break;
        default: break;
    }
}

// ---- files ----

std::optional<std::string> ScreenEditor::select_file(std::string_view title, std::string_view mask) {
    const std::string& current = m_system.current_program_name;
    const size_t slash = current.find_last_of('\\');
    // The selector opens in the current program's directory with its name under the mask's
    // extension. From C:\WORK\GAME.LYN and *.LST come the pattern C:\WORK\*.LST and the proposal
    // GAME.LST.
    const std::string directory = slash == std::string::npos ? std::string() : current.substr(0, slash + 1);
    std::string proposed = slash == std::string::npos ? current : current.substr(slash + 1);
    const size_t dot = proposed.find_last_of('.');
    const size_t mask_dot = mask.find_last_of('.');
    // A name without a dot is proposed as it stands.
    if (dot != std::string::npos && mask_dot != std::string_view::npos)
        proposed = proposed.substr(0, dot) + std::string(mask.substr(mask_dot));
    gui::FileSelection chosen;
    if (gui::file_select(m_dialogs, title, directory + std::string(mask), proposed, chosen) != 0) return std::nullopt;
    if (chosen.cancelled()) return std::nullopt;
    std::string path;
    // Blanks are dropped and letters raised to upper case; the cast keeps characters above 127
    // from reaching toupper as negative values.
    for (char c : chosen.path())
        if (c != ' ') path.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // A name left with a bare dot, such as TEST., becomes TEST.
    if (!path.empty() && path.back() == '.') path.pop_back();
    return path;
}

bool ScreenEditor::save_program(const std::string& name) {
    m_system.current_program_name = progfile::prepare_file_name(name, progfile::kProgramExtension);
    draw_menu_bar();
    status_file_name();
    if (!backup_may_go()) return false;
    if (progfile::save_program(m_program, m_system.current_program_name)) {
        m_store.changed = false;
        journal_saved();
        return true;
    }
    status_text("Save Failure !!!");
    return false;
}

// After a load that failed the backup may be the only good copy: the user says
// whether this save replaces it (the save keeps it otherwise) or does not happen.
bool ScreenEditor::backup_may_go() {
    const std::string& name = m_system.current_program_name;
    if (!m_program.failed_load || !progfile::save_replaces_backup(m_program.machine.dos(), name)) return true;
    const std::string text = "The last load of this program failed:|" + progfile::backup_name(name) +
                             " may be its good copy.|Replace the backup ?";
    switch (gui::alert(m_system, 2, text, 1, "_Keep|_Replace|_Cancel")) {
        case 1: return true;
        case 2: m_program.failed_load = false; return true;
        default: return false;
    }
}

// CHAIN replaced the program during the run: the editor shows the new one from its first
// line, with nothing of the old one left in the line buffer.
void ScreenEditor::take_replaced_program() {
    m_clears_before_run = m_program.clears;
    m_store.changed = false;
    restart_journal();
    m_top = 0;
    m_store.locate(0);
    show_line(0);
}

void ScreenEditor::load_program(const std::string& name) {
    m_system.current_program_name = progfile::prepare_file_name(name, progfile::kProgramExtension);
    status_file_name();
    const progfile::LoadStatus status = progfile::load_program(m_program, m_system.current_program_name);
    if (status != progfile::LoadStatus::loaded) {
        restart_journal();
        status_text(progfile::load_status_message(status));
        return;
    }
    m_store.changed = false;
    // At the start the offer comes once the command line is done.
    if (m_journal_checked) offer_recovery();
    if (m_program.run_only) {
        run();
        system::exit_routine(m_system, 0);
    }
    m_top = 0;
    m_store.locate(0);
    show_line(0);
    redraw_window();
}

void ScreenEditor::merge_file(const std::string& name) {
    progfile::MergeSeams seams;
    seams.progress = [this](uint16_t line) {
        char text[8];
        std::snprintf(text, sizeof text, "%5u", static_cast<unsigned>(line));
        m_screen->text(m_rows - 1, 0, text, m_colours.menu);
    };
    m_store.locate(m_store.current_line());
    if (!progfile::merge_listing(m_program, m_source, progfile::prepare_file_name(name, progfile::kListingExtension),
                                 seams))
        status_text("File I/O Error");
    m_status_line = -1;
}

void ScreenEditor::print_lines(uint16_t first, uint16_t end) {
    const progfile::PrintOptions options = system::printer_options(m_system.config);
    progfile::PrintSeams seams;
    seams.break_requested = [this] { return m_system.break_requested; };
    seams.wait_for_page = [this] {
        status_text("Press Key for next Page");
        const bool go_on = static_cast<uint8_t>(wait_event(false)) != 0x1B;
        status_file_name();
        return go_on;
    };
    progfile::print_to_printer(m_program, first, end, options, seams);
    m_store.locate(m_store.current_line());
}

// ---- New and Quit ----

void ScreenEditor::new_program() {
    if (gui::alert(m_system, 1, "Kill Program ?", 1, kYesNo) != 1) return;
    m_journal.clear();
    m_store.changed = false;
    m_store.block_start = m_store.block_end = kUnsetLine;
    m_store.marks.fill(kUnsetLine);
    m_system.current_program_name = m_system.config.default_program_name;
    m_program.clear();
    restart_journal();
    m_top = 0;
    m_line[0] = 0;
    m_line_changed = false;
    throw progfile::LoadRestart{};
}

// A quit the user chose leaves no journal behind.
void ScreenEditor::leave_system() {
    m_journal.clear();
    system::exit_routine(m_system, 0);
}

void ScreenEditor::quit() {
    if (m_store.changed) {
        switch (gui::alert(m_system, 1, "Really quit LYN-BASIC ?|program changed", 1, "_Save+Quit|_Quit|_Cancel")) {
            case 1:
                save_program(m_system.current_program_name);
                if (m_store.changed) return;
                leave_system();
            case 2: leave_system();
            case 3: return;
            default: break;
        }
    }
    if (gui::alert(m_system, 1, "Quit LYN-BASIC ?", m_store.changed ? 2 : 1, kYesNo) == 1) leave_system();
}

// The recovery file: the program's name with RCV for its extension, a program
// file that loads by that name. A recovery file from before is replaced
// first, so that saving makes no backup of it over the program's own.
void ScreenEditor::keep_work_for_recovery() {
    // the line being typed, unless storing it could ask about a new name
    if (!m_check_names && !m_running) {
        try {
            commit_line();
        } catch (...) {
            // a line that does not store stays out; the rest is kept
        }
    }
    if (!m_store.changed) return;
    std::string name = m_system.current_program_name;
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("\\:");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    name += ".RCV";
    m_machine.dos().delete_file(name);
    progfile::save_program(m_program, name);
}

// ---- translation and runs ----

int ScreenEditor::translate() {
    // An empty program counts as translated without error.
    if (m_store.total_lines() == 0) return 0;
    const translator::TranslationResult result = m_translator->translate(m_table.counts(), m_program.empty_string);
    // Kept for test(), which puts the cursor on the line at fault.
    m_translate_line = result.line;
    return result.code;
}

int ScreenEditor::test() {
    commit_line();
    // A program translated since its last change stays as it is.
    const int code = m_store.translated ? 0 : translate();
    if (code == 0) return 0;
    // A negative line means the error has no place to show, and the cursor stays where it is.
    if (m_translate_line >= 0) goto_line(m_translate_line);
    status_text(translator::structure_message(code));
    bell();
    return code;
}

void ScreenEditor::run() {
    m_error = 0;
    if (m_store.total_lines() == 0) return;
    m_store.marks[7] = m_store.current_line();
    if (test() != 0) return;
    if (!m_run) {
        status_text("Run: no run-time in this build");
        return;
    }
    if (!m_store.runtime_reset_done) m_run->reset();
    m_store.runtime_reset_done = false;
    m_running = true;
    m_clears_before_run = m_program.clears;
    bool program_end = false;
    try {
        program_end = m_run->run_program();
    } catch (const runtime::ProgramRestartRequest&) {
        return new_program_after_run();
    }
    after_run(program_end, true);
}

// Back from a run: "Program end" when it got there, then the editor's own screen.
void ScreenEditor::after_run(bool program_end, bool discard) {
    m_running = false;
    if (program_end) m_run->program_end();
    init_screen();
    if (m_program.clears != m_clears_before_run) take_replaced_program();
    redraw_window();
    if (discard) discard_keys();
}

// NEW in a program ended the run: the program is cleared only when the user says so.
void ScreenEditor::new_program_after_run() {
    // The editor's screen comes back first, so the question is asked there and not over the
    // program's picture.
    after_run(false, true);
    new_program();
}

void ScreenEditor::view() {
    commit_line();
    m_screen->show_cursor(false);
    if (m_run)
        m_run->view();
    else
        wait_event();
    init_screen();
    redraw_window();
}

void ScreenEditor::direct_mode() {
    commit_line();
    m_store.marks[8] = m_store.current_line();
    if (!m_run) {
        status_text("Direct mode: no run-time in this build");
        return;
    }
    m_running = true;
    m_clears_before_run = m_program.clears;
    bool program_end = false;
    try {
        program_end = m_run->direct_mode();
    } catch (const runtime::ProgramRestartRequest&) {
        return new_program_after_run();
    }
    after_run(program_end, program_end);
}

void ScreenEditor::toggle_font() {
    m_small_font = !m_small_font;
    // Video memory kept: past the editor's own screen lies the program's picture.
    machine::Registers r;
    r.ax = m_system.text_video_segment == system::kMonoTextSegment ? 0x87 : 0x83;
    m_machine.interrupts().raise(0x10, r);
    init_screen();
    if (m_top > m_store.current_line()) m_top = 0;
    redraw_window();
}

}  // namespace lyn::editor
