// The editor's entry: its restart points, the screen set-up after every
// restart, the start-up file of the command line, the key loop and the
// dispatch of keys to actions.
#include <algorithm>
#include <cstring>

#include "editor/screen_editor.h"

#include "editor/editor_run.h"
#include "errors/run_error.h"
#include "gui/alert.h"
#include "machine/bios_data_area.h"
#include "machine/dos_blocks.h"
#include "machine/dos_stream.h"
#include "machine/machine.h"
#include "machine/termination_signals.h"
#include "progfile/file_names.h"
#include "progfile/program_file.h"
#include "runtime/core/error_messages.h"
#include "system/exit_routine.h"
#include "system/system.h"
#include "translator/translator.h"

namespace lyn::editor {

using program::LineChange;

namespace {

// Upper limit of one wait in wait_event: its loop comes round about five times a second and
// redraws the clock even when nothing is typed.
constexpr int kIdleTimeoutMs = 200;    // the clock stays current to the second
// The low byte is zero, so key_meaning looks up scan code 0x56 in the extended table and the close
// button ends in Action::quit, just as the key does.
constexpr uint16_t kQuitKey = 0x5600;  // Shift-F3, which the window's close button stands for
constexpr size_t kHeaderProbeBytes = 200;

}  // namespace

// The parts are built on one another: the tokenizer and the names on m_table, the source on the
// tokenizer, the program on the store and the names, the builder on the program and the source.
// Members are initialised in the order the class declares them, not the order written here, so the
// declarations must keep that sequence.
ScreenEditor::ScreenEditor(system::System& system)
    : m_system(system),
      m_machine(system.machine),
      m_store(system.machine),
      m_table(system.machine),
      m_tokenizer(m_table),
      m_names(m_table),
      m_source(m_tokenizer, system.config.check_new_names != 0),
      m_program{system.machine, m_store, m_names},
      m_builder(m_program, m_source),
      m_dialogs(gui::editor_dialogs(system)) {
    // The list is positional: its order must match the order of the members of m_colours.
    const auto& c = system.config.colours;
    m_colours = {c[system::kEditorText],        c[system::kMenuColour], c[system::kMarkedBlock],
                 c[system::kHotKeyHighlighted], c[system::kHotKey],     c[system::kHighlightedEntry]};
    m_small_font = system.config.small_font != 0 && system.ega_vga;
    m_check_names = system.config.check_new_names != 0;
    m_lower_names = system.config.lower_names != 0;
    m_table.set_lower_names(m_lower_names);
    m_table.set_check_new_names(m_check_names);
    // The alert returns the number of the chosen button, so 1 means Ok and accepts the new name.
    // The callback holds this editor, so it must not be called once the editor is gone.
    m_table.set_new_name_question(
        [this](std::string_view text) { return gui::alert(m_system, 2, text, 1, "_Ok|_Error") == 1; });
    // Without a journal the hook stays unset, and line changes in the store are not reported to
    // the editor.
    if (system.keep_journal)
        m_store.on_line_change = [this](LineChange change, uint16_t line) { journal_change(change, line); };
}

// The termination handler holds this object, so it is taken out first. Then the parts go in
// reverse order of need: the own run uses the translator, and the translator uses the work area,
// which is released last.
ScreenEditor::~ScreenEditor() {
    m_machine.set_close_asks(false);
    m_machine.set_on_termination({});
    m_own_run.reset();
    m_translator.reset();
    if (!m_work_area.is_null()) machine::release_block(m_machine, m_work_area);
}

// Sets up once, then stays in the loop for good. A RunError or LoadRestart thrown anywhere below
// main_entry unwinds to here, what the next pass must know is put into members, and main_entry
// starts over with the program still in the store.
void ScreenEditor::enter() {
    m_work_area = machine::allocate_block(m_machine, kWorkAreaBytes);
    if (m_work_area.is_null()) system::exit_routine(m_system, err::out_of_memory);
    m_translator = std::make_unique<translator::Translator>(m_machine, m_store, m_work_area);
    // From here the program is the user's work: closing the window asks, a
    // termination signal keeps it.
    m_machine.set_close_asks(true);
    // The handler is in place before the signals are installed, so a signal that comes at once
    // finds it.
    m_machine.set_on_termination([this] { keep_work_for_recovery(); });
    machine::install_termination_signals();
    // A runner that is already set is kept. The editor's own one takes a reference to the
    // translator, which therefore has to exist by now.
    if (!m_run) {
        m_own_run =
            std::make_unique<EditorRun>(EditorRun::Parts{m_system, m_program, m_source, m_tokenizer, *m_translator});
        m_run = m_own_run.get();
    }
    m_program.empty_string = m_system.strings.empty_string();
    m_program.rebuild_variable_storage();
    {
        // A driver answers function 3 with the buttons held in BX; without one BX stays.
        machine::Registers r;
        r.ax = 0x0003;
        // A preset that no button state gives, since the buttons take only the low bits of BX; if
        // it is still there after the call, no driver answered.
        r.bx = 0xFFFF;
        m_machine.interrupts().raise(0x33, r);
        m_mouse = r.bx != 0xFFFF;
    }
    for (;;) {
        try {
            main_entry();
        } catch (const runtime::RunError& e) {
            m_error = e.number;
            // Only a running program has an error position. For other errors it is reset to the
            // default pointer, so that place_error_line does not use one left from an earlier run.
            m_error_position = m_running && m_run ? m_run->error_position() : machine::FarPtr{};
            // A line the store could not take (a full block, no memory) stays in the buffer.
            m_keep_line = !m_running && m_line_changed;
            // A changed count of clears means that the run itself replaced the program. This test
            // and the two before it read m_running, which is why the flag is reset only after
            // them.
            if (m_running && m_program.clears != m_clears_before_run) take_replaced_program();
            m_running = false;
        } catch (const progfile::LoadRestart&) {
            // Leaves m_error as it is, so a restart after a load brings up no error box of its
            // own; the flag makes init_screen keep the video mode and font.
            m_load_restart = true;
        }
    }
}

void ScreenEditor::show_error_alert() {
    if (m_program.loading) {
        // The load has closed its file and, out of memory, cleared the program.
        m_program.loading = false;
        // Only a load that ran out of memory empties the program here; after other errors the
        // store keeps what it holds.
        if (m_error == err::out_of_memory) m_program.clear();
    }
    // The box comes up before init_screen has run in this pass, so the screen's size has to be
    // worked out here first.
    set_geometry();
    gui::alert(m_system, 1, runtime::editor_error_text(m_error), 1, "Return");
}

void ScreenEditor::init_screen() {
    m_offset = 0;
    m_col = 0;
    if (!m_load_restart) {
        const uint8_t mode = m_machine.memory().read8(machine::bda::kVideoMode);
        // Modes 3 and 7 are the 80-column colour and monochrome text modes. Anything else, such as
        // a graphics mode left by a program, is replaced by a text mode.
        if (mode != 3 && mode != 7) system::set_text_mode(m_system);
        // The font is loaded after the mode, because setting a mode brings back that mode's own
        // font, and before set_geometry, because it changes the number of rows.
        if (m_small_font) {
            machine::Registers r;
            r.ax = 0x1112;  // the 8x8 font: 43 or 50 rows
            r.bx = 0;
            m_machine.interrupts().raise(0x10, r);
        }
    }
    // The flag counts for one pass only; the next restart checks the mode again.
    m_load_restart = false;
    set_geometry();
    draw_menu_bar();
    m_status_line = -1;
    status_file_name();
}

// One pass of the editor from a fresh screen to the key loop. It has no ordinary way out: it ends
// when an exception goes up to enter, which calls it again.
void ScreenEditor::main_entry() {
    // Only the low seven bits decide on the box. With 0x80, for example, 0x80 & 0x7F is 0 and no
    // box appears, but m_error is not 0, so the line is still placed further down.
    if (m_error & 0x7F) show_error_alert();
    init_screen();
    redraw_window();
    take_command_line();
    // Done once for the life of the editor, although this method runs after every restart, and
    // only after the command line, which decides m_listing_start.
    if (!m_journal_checked) {
        m_journal_checked = true;
        // A named listing starts a new program; the journal of an unnamed one is not its own.
        if (m_listing_start)
            restart_journal();
        else
            offer_recovery();
    }
    // Comes after the screen set-up, whose file name on the status line would otherwise replace
    // the error text.
    if (m_error != 0) place_error_line();
    // The error has been shown; a later restart (New, a damaged file) does not show it again.
    m_error = 0;
    m_error_position = {};
    // The buffer still holds the line that was refused; show_line would overwrite what the user
    // typed.
    if (m_keep_line) {
        m_keep_line = false;
    } else if (m_store.current_line() < m_store.total_lines()) {
        show_line(m_store.current_line());
    } else {
        m_line[0] = 0;
        m_line_changed = false;
    }
    update_current_line();
    if (m_run_after_load) {
        // Cleared before the run, since a run that ends in an error comes back through main_entry
        // and would otherwise start again each time.
        m_run_after_load = false;
        run();
    }
    discard_keys();
    key_loop();
}

// Takes the name from the command line, where a leading + asks for a run after loading: "+demo"
// runs demo, "+ demo" takes the name from the next argument, and "+" alone takes the default
// program name.
void ScreenEditor::take_command_line() {
    auto& args = m_system.args;
    if (args.size() < 2) return;
    std::string name = args[1];
    if (!name.empty() && name[0] == '+') {
        m_run_after_load = true;
        name.erase(0, 1);
        if (name.empty()) name = args.size() > 2 ? args[2] : m_system.config.default_program_name;
    }
    // The arguments are used up before the load, as a load can end in a restart and this method
    // would then load the same file again.
    args.resize(1);
    const std::string program_name = progfile::prepare_file_name(name, progfile::kProgramExtension);
    const std::string listing_name = progfile::prepare_file_name(name, progfile::kListingExtension);
    // A name given with the listing's extension is that listing, whatever lies beside it.
    const bool named_listing = listing_name == name && program_name != name;
    uint8_t probe[kHeaderProbeBytes] = {};
    size_t got = 0;
    bool opened = false;
    // Reads the start of a file into probe and closes it again before the real load opens it. An
    // empty file still counts as opened, with got at 0.
    auto try_open = [&](const std::string& file) {
        machine::DosStream in(m_machine.dos());
        if (in.open(file, machine::DosStream::Mode::Read) != 0) return false;
        got = in.read(probe, sizeof probe);
        in.close();
        return true;
    };
    // For a named listing, opened stays false, so the branches below try the listing alone.
    if (!named_listing) opened = try_open(program_name);
    if (opened && progfile::is_program_file_header(probe, got)) {
        load_program(program_name);
    } else if (!opened && !try_open(listing_name)) {
        // Nothing to load: say so rather than open an empty program without a word.
        status_text("File not found: " + (named_listing ? listing_name : program_name));
    } else {
        m_listing_start = true;
        merge_file(listing_name);
        m_system.current_program_name = m_system.config.default_program_name;
        status_file_name();
        // The merged lines are the starting point of the new program, not work waiting to be
        // saved.
        m_store.changed = false;
        redraw_window();
    }
}

void ScreenEditor::place_error_line() {
    // A negative result means that the position belongs to no line; the current line then stays,
    // and only the mark and the message are set.
    const int line = m_store.line_of_position(m_error_position);
    if (line >= 0) {
        m_store.locate(static_cast<uint16_t>(line));
        show_line(visible_line(static_cast<uint16_t>(line)));
        redraw_window();
    }
    m_store.marks[8] = m_store.current_line();
    status_text(runtime::editor_error_text(m_error));
}

void ScreenEditor::on_syntax_error() {
    status_text("Syntax Error");
    bell();
    // The farthest column the source reached, moved by the shift and kept within the text: 12 with
    // a shift of -2 gives column 10, but in a line of 8 characters it gives 8.
    m_col = std::clamp(m_source.farthest_column() + m_syntax_shift, 0, text_length());
    update_current_line();
}

// The try block sits inside the endless loop, so a syntax error only moves the cursor and the next
// key is awaited. Other exceptions pass through to enter.
void ScreenEditor::key_loop() {
    for (;;) {
        try {
            for (;;) {
                place_cursor();
                // Set only around this wait. Waits made inside a command, such as the one for a
                // mark's digit, therefore neither turn a close request into the quit key nor
                // update the title.
                m_at_command = true;
                const uint16_t key = wait_event();
                m_at_command = false;
                m_screen->show_cursor(false);
                dispatch(key);
                // Ends the text at the buffer's limit whatever the action did to it, before the
                // line is drawn.
                m_line[kLineMax] = 0;
                update_current_line();
            }
        } catch (const tokenizer::SyntaxError&) {
            on_syntax_error();
        }
    }
}

// For example 0x5E00 sets mark 1, and 0x6700 gives 0x67 - 0x5E + 1 = 10, which stands for mark 0.
void ScreenEditor::dispatch(uint16_t key) {
    const KeyMeaning meaning = key_meaning(key);
    switch (meaning.kind) {
        case KeyMeaning::Kind::action: perform(meaning.action); break;
        case KeyMeaning::Kind::type_character: type_char(meaning.value); break;
        case KeyMeaning::Kind::set_mark: set_mark(meaning.value); break;
        case KeyMeaning::Kind::goto_mark: goto_mark(meaning.value); break;
        case KeyMeaning::Kind::ignored: break;
    }
}

void ScreenEditor::perform(Action action) {
    switch (action) {
        case Action::none: break;
        case Action::cursor_left:
            if (m_col > 0) --m_col;
            break;
        case Action::cursor_right: cursor_right(); break;
        case Action::line_up: line_up(); break;
        case Action::line_down: line_down(); break;
        case Action::page_up: page_up(); break;
        case Action::page_down: page_down(); break;
        case Action::home: m_col = 0; break;
        case Action::end: end_key(); break;
        case Action::tab: tab(); break;
        case Action::goto_top: goto_line(0); break;
        // One past the last line, which is the empty line below the program.
        case Action::goto_end: goto_line(m_store.total_lines()); break;
        case Action::goto_line: goto_line_prompt(); break;
        case Action::delete_char: delete_char(); break;
        case Action::backspace: backspace(); break;
        case Action::new_line: new_line(); break;
        case Action::insert_key: insert_key(); break;
        case Action::insert_empty_line: insert_empty_line(); break;
        case Action::delete_line: delete_line(); break;
        case Action::copy_line: copy_line(); break;
        case Action::restore_line: restore_line(); break;
        case Action::kill_eol: kill_eol(); break;
        case Action::output_eol: output_eol(); break;
        case Action::undo: undo(); break;
        case Action::insert_mode:
            m_insert = true;
            draw_menu_bar();
            break;
        case Action::overwrite_mode:
            m_insert = false;
            draw_menu_bar();
            break;
        case Action::toggle_mode:
            m_insert = !m_insert;
            draw_menu_bar();
            break;
        case Action::set_mark_key:
        case Action::goto_mark_key: {
            // Takes the keyboard only, and keeps the low byte: the key 3 comes as 0x0433, leaves
            // 0x33 and means mark 3. A key that is not a digit is swallowed.
            const auto ascii = static_cast<uint8_t>(wait_event(false));
            if (ascii >= '0' && ascii <= '9') {
                if (action == Action::set_mark_key)
                    set_mark(ascii - '0');
                else
                    goto_mark(ascii - '0');
            }
            break;
        }
        case Action::set_block_start: set_block_start(); break;
        case Action::ctrl_k_menu: ctrl_k_menu(); break;
        case Action::ctrl_q_menu: ctrl_q_menu(); break;
        case Action::fold_one: fold_one(); break;
        case Action::fold_all: fold_all(); break;
        case Action::find: find_command(); break;
        case Action::exchange: exchange_command(); break;
        case Action::find_next: find_next(); break;
        case Action::find_next_redraw:
            if (find_next()) redraw_window();
            break;
        case Action::exchange_next:
            if (!m_find.empty()) exchange_next();
            break;
        case Action::file_menu: pull_down(1); break;
        case Action::search_menu: pull_down(2); break;
        case Action::block_menu: pull_down(3); break;
        case Action::quit: quit(); break;
        case Action::direct_mode: direct_mode(); break;
        case Action::view: view(); break;
        case Action::run: run(); break;
        case Action::test:
            test();
            redraw_window();
            break;
        // Reached through the key code 0, which wait_event returns for a click and the extended
        // table lists under scan code 0.
        case Action::mouse: mouse_action(); break;
    }
}

// ---- events ----

// The window's title follows the program's name and whether it changed.
void ScreenEditor::show_program_to_host() {
    machine::HostPort* host = m_machine.host();
    // A line edited but not yet stored counts as a change too. The host is called only when the
    // name or this flag differs from what it was last shown.
    const bool changed = m_store.changed || m_line_changed;
    if (!host || (m_shown_changed == changed && m_shown_name == m_system.current_program_name)) return;
    m_shown_changed = changed;
    m_shown_name = m_system.current_program_name;
    host->show_program(m_shown_name, changed);
}

// Polls until there is something to return: a key code, 0 for a mouse event, or the quit key for a
// close request.
uint16_t ScreenEditor::wait_event(bool accept_mouse) {
    auto& ints = m_machine.interrupts();
    const bool enhanced = m_system.enhanced_keyboard != 0;
    // The pointer shows while the editor waits, and is gone however the wait ends.
    struct Pointer {
        // The mouse driver counts show and hide calls, so the two must stay paired. One flag
        // decides both, and the destructor makes the second call on every return and exception.
        machine::Machine& m;
        bool on;
        void call(uint16_t function) {
            machine::Registers r;
            r.ax = function;
            if (on) m.interrupts().raise(0x33, r);
        }
        Pointer(machine::Machine& machine, bool mouse) : m(machine), on(mouse) { call(0x0001); }
        ~Pointer() { call(0x0002); }
    } pointer(m_machine, m_mouse && accept_mouse);
    // Keys and clicks are looked at after every event the host hands over, before the
    // next one comes in: a click is not overtaken by the key typed after it.
    for (;;) {
        draw_clock();
        if (m_at_command) show_program_to_host();
        if (m_at_command && m_machine.close_requested()) {
            // Cleared before it is answered, or the next wait would ask to quit again after the
            // user chose to stay.
            m_machine.clear_close_request();
            return kQuitKey;
        }
        uint16_t waiting = 0;
        // This check does not wait, so the clock and the mouse get their turn; INT 16h is called
        // only once a key is there, and takes it out of the buffer.
        if (m_machine.bios().keyboard().check_key(enhanced, waiting)) {
            machine::Registers r;
            r.ax = enhanced ? 0x1000 : 0x0000;
            ints.raise(0x16, r);
            uint16_t key = r.ax;
            // Grey keys of the enhanced keyboard come as ASCII E0h with their scan code.
            if ((key & 0xFF) == 0xE0 && (key >> 8) != 0) key &= 0xFF00;
            return key;
        }
        if (accept_mouse && m_mouse) {
            machine::Registers mr;
            mr.ax = 0x0003;
            ints.raise(0x33, mr);
            const auto buttons = static_cast<uint8_t>(mr.bx & 3);
            // Only a change to a pressed state counts: 0 to 1 is an event, while a button held at
            // 1 or released to 0 is not.
            const bool event = buttons != m_mouse_buttons && buttons != 0;
            m_mouse_buttons = buttons;
            // Catches clicks that began and ended between two polls, which the button state alone
            // would miss.
            take_mouse_presses();
            if (event || m_press.buttons != 0) return 0;
        }
        machine::Registers idle;
        // INT 28h lets resident programs work while DOS is idle, and INT 2Fh with 1680h gives up
        // the rest of the time slice.
        ints.raise(0x28, idle);
        idle.ax = 0x1680;
        ints.raise(0x2F, idle);
        m_machine.wait_for_event(m_machine.input_ended() ? -1 : kIdleTimeoutMs);
    }
}

void ScreenEditor::take_mouse_presses() {
    for (uint16_t button = 0; button < 2; ++button) {
        machine::Registers r;
        // Function 5 returns the presses since it was last asked, with the place of the last one,
        // and sets the count back to zero.
        r.ax = 0x0005;
        r.bx = button;
        m_machine.interrupts().raise(0x33, r);
        if (r.bx == 0) continue;
        // Button 0 sets bit 1 and button 1 sets bit 2, so both give 3; the position is then that
        // of button 1, asked last.
        m_press.buttons = static_cast<uint8_t>(m_press.buttons | (1u << button));
        m_press.x = r.cx;
        m_press.y = r.dx;
    }
}

void ScreenEditor::discard_keys() {
    m_machine.bios().keyboard().flush();
    // Clicks made on the program's screen are not the editor's.
    if (m_mouse) take_mouse_presses();
    m_press = {};
}

// ---- the entry start-up calls ----

void enter_editor(system::System& system) {
    auto editor = std::make_unique<ScreenEditor>(system);
    editor->enter();
}

}  // namespace lyn::editor
