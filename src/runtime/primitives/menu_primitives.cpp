// POPUP, the menu bar (MENU a$(), MENU KILL), the event buffer MENU(n) and
// the event statements PEEKEVENT, GET EVENT, KILL EVENT and ON MENU.
#include <chrono>
#include <string>
#include <vector>

#include "gui/dialog_context.h"
#include "gui/popup.h"
#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/core/run_dialogs.h"
#include "runtime/core/run_events.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;

// Runs the menu and event statements, which share the EventState behind events(r). POPUP writes
// its first two words, MENU(n) reads them, and KILL EVENT empties the queue. PEEKEVENT, GET EVENT
// and ON MENU take new events through poll_event. ON MENU then calls a handler from r.events,
// which the ON MENU setting statements must have filled before.
constexpr uint32_t kGetEventTicks = 10;

// Entries of the event handler table.
enum MenuHandler : size_t { kMessage = 0, kKey = 1, kChoice = 2, kButton = 3 };

memory::StringStore& strings(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    return *r.strings;
}

// The text is copied before the temporary is released, because value.chars belongs to the store
// and need not stay valid afterwards.
std::string take_string(Run& r, FarPtr descriptor) {
    auto value = strings(r).value(descriptor);
    std::string s(reinterpret_cast<const char*>(value.chars), value.length);
    strings(r).release_temporary(descriptor);
    return s;
}

// POPUP(text$, x, y, placement)
void prim_popup(Run& r) {
    // Arguments come off the stack last first, so this order of pops must mirror the order in the
    // statement.
    int placement = pop_int(r);
    int y = pop_int(r);
    int x = pop_int(r);
    std::string text = take_string(r, pop_far(r));
    const int chosen = gui::popup(program_dialogs(r), text, x, y, placement);
    EventState& e = events(r);
    // MENU(0) and MENU(1) now read as they would for a menu event. The buffer gets the choice cut
    // to 16 bits, the pushed result keeps the full int.
    e.buffer[0] = static_cast<uint16_t>(chosen);
    e.buffer[1] = event_type::kMenu;
    push_int(r, chosen);
}

// MENU a$(): titles, their items and an empty string, group after group.
void prim_menu_bar(Run& r) {
    FarPtr descriptor = pop_far(r);
    auto& mem = r.machine.memory();
    // Both checks precede the first element access, since the loop walks the whole array with one
    // running index.
    if (memory::array_dimensions(mem, descriptor) != 1) raise_error(err::not_one_dimension);
    if (memory::array_data_segments(mem, descriptor) != 0) raise_error(err::array_too_big);
    const uint32_t count = memory::array_element_count(mem, descriptor);
    std::vector<std::string> texts;
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Nothing is released here, unlike in take_string: these descriptors are the array's own
        // elements.
        FarPtr element = memory::element_address(mem, descriptor, i, memory::ElementType::String);
        auto value = strings(r).value(element);
        texts.emplace_back(reinterpret_cast<const char*>(value.chars), value.length);
    }
    if (texts.empty() || texts[0].empty()) raise_error(err::range_error);
    // The views point into texts, which must stay alive and unchanged until build_menu_bar
    // returns.
    std::vector<std::string_view> views(texts.begin(), texts.end());
    build_menu_bar(r, views);
}

void prim_menu_kill(Run& r) { kill_menu_bar(r); }

void prim_menu_value(Run& r) {
    int32_t n = top_int(r);
    const auto& buffer = events(r).buffer;
    // The range test comes before the cast, as a negative n would turn into a huge index. Outside
    // the buffer the value is 0.
    set_top_int(r, n >= 0 && n < EventState::kWords ? buffer[static_cast<size_t>(n)] : 0);
}

void prim_peek_event(Run& r) { poll_event(r); }

// A break may be flagged in the run or requested from outside through the hook, whose pointer may
// be null.
bool break_pending(Run& r) {
    return (r.flags & Run::kFlagBreak) || (r.hooks.break_requested && *r.hooks.break_requested);
}

void prim_get_event(Run& r) {
    auto& mem = r.machine.memory();
    const uint32_t start = mem.read32(machine::bda::kTickCount);
    // The same time by the clock, for a machine whose timer does not tick.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGetEventTicks * 55);
    for (;;) {
        r.machine.service();
        if (poll_event(r) != event_type::kNone || break_pending(r)) return;
        // The unsigned difference survives a wrap of the counter. When the BIOS count falls back
        // to 0 at midnight, the difference becomes huge and the wait ends early instead of
        // hanging.
        if (mem.read32(machine::bda::kTickCount) - start >= kGetEventTicks) return;
        // A ticking machine goes by its ticks alone: a replay holds them to its recording.
        if (!r.machine.ticking() && std::chrono::steady_clock::now() >= deadline) return;
        r.machine.wait_for_event(55);
    }
}

// Only the queue is emptied; the words that MENU(n) reads stay as they are.
void prim_kill_event(Run& r) {
    EventState& e = events(r);
    e.queue_read = e.queue_count = 0;
}

void prim_on_menu(Run& r) {
    const uint16_t type = poll_event(r);
    if (type == event_type::kNone) return;
    // Event types not matched below go to the message handler.
    size_t entry = kMessage;
    if (type == event_type::kKey)
        entry = kKey;
    else if (type == event_type::kButton || type == 3)
        entry = kButton;
    else if (type == event_type::kMenu)
        entry = kChoice;
    FarPtr handler = r.events[entry];
    if (!handler.is_null()) call_body(r, handler, 0, r.code_position(r.ip));
}

// One instance per table entry. A null pointer stored here switches that handler off, because
// prim_on_menu skips null entries.
template <size_t Entry>
void prim_on_menu_handler(Run& r) {
    r.events[Entry] = pop_far(r);
}

}  // namespace

void register_menu_primitives(PrimitiveTable& t) {
    // A new screen mode has no menu bar.
    graphics::add_mode_change_hook(kill_menu_bar);
    t.set(tok::popup, prim_popup);
    t.set(tok::menu_bar, prim_menu_bar);
    t.set(tok::menu_kill, prim_menu_kill);
    t.set(tok::menu_value, prim_menu_value);
    t.set(tok::peek_event, prim_peek_event);
    t.set(tok::get_event, prim_get_event);
    t.set(tok::kill_event, prim_kill_event);
    t.set(tok::on_menu, prim_on_menu);
    t.set(tok::on_menu_message, prim_on_menu_handler<kMessage>);
    t.set(tok::on_menu_key, prim_on_menu_handler<kKey>);
    t.set(tok::on_menu_gosub, prim_on_menu_handler<kChoice>);
    t.set(tok::on_menu_button, prim_on_menu_handler<kButton>);
}

}  // namespace lyn::runtime
