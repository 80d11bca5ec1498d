// ALERT and FILESELECT: the dialogs for running programs, on the text and the graphics
// screen.
#include <string>

#include "gui/alert.h"
#include "gui/dialog_context.h"
#include "gui/file_selector.h"
#include "gui/graphics_alert.h"
#include "machine/machine.h"
#include "runtime/core/run_dialogs.h"
#include "runtime/core/run_mouse.h"
#include "runtime/core/run_state.h"
#include "runtime/graphics/graphics_state.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;

memory::StringStore& strings(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    return *r.strings;
}

// The string a descriptor holds, copied out; a temporary is released.
std::string take_string(Run& r, FarPtr descriptor) {
    auto value = strings(r).value(descriptor);
    std::string s(reinterpret_cast<const char*>(value.chars), value.length);
    strings(r).release_temporary(descriptor);
    return s;
}

gui::DialogContext dialogs(Run& r) { return gui::DialogContext{r.machine, false, {}}; }

// ALERT type, text$, default, buttons$, result: the icon is the low two bits of the type.
void prim_alert(Run& r) {
    std::string buttons = take_string(r, pop_far(r));
    int default_button = pop_int(r);
    std::string text = take_string(r, pop_far(r));
    int type = pop_int(r);
    mouse_hide(r);  // the dialog shows the driver's pointer itself while it waits
    graphics::GraphicsState& g = graphics::graphics(r);
    if (!g.text_mode) return push_int(r, gui::graphics_alert(g, dialogs(r), type & 3, text, default_button, buttons));
    push_int(r, gui::alert(dialogs(r), type & 3, text, default_button, buttons));
}

void file_select_into(Run& r, const std::string& title) {
    FarPtr target = pop_far(r);
    std::string proposed = take_string(r, pop_far(r));
    std::string search = take_string(r, pop_far(r));
    gui::FileSelection chosen;
    if (gui::file_select(program_dialogs(r), title, search, proposed, chosen) != 0) raise_error(err::out_of_memory);
    std::string path = chosen.cancelled() ? std::string() : chosen.path();
    FarPtr result = memory::make_temporary(strings(r), reinterpret_cast<const uint8_t*>(path.data()),
                                           static_cast<uint16_t>(path.size()));
    memory::assign_string(strings(r), target, result);
}

void prim_fileselect(Run& r) { file_select_into(r, gui::kFileSelectTitle); }
void prim_fileselect_titled(Run& r) {
    // The title lies below the other three arguments.
    FarPtr target = pop_far(r);
    FarPtr proposed = pop_far(r);
    FarPtr search = pop_far(r);
    std::string title = take_string(r, pop_far(r));
    push_far(r, search);
    push_far(r, proposed);
    push_far(r, target);
    file_select_into(r, title);
}

}  // namespace

void register_dialog_primitives(PrimitiveTable& t) {
    t.set(tok::alert, prim_alert);
    t.set(tok::fileselect, prim_fileselect);
    t.set(tok::fileselect_title, prim_fileselect_titled);
}

}  // namespace lyn::runtime
