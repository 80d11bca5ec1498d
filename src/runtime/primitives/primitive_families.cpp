// Every family of primitives registers its tokens here. Each token has one
// primitive: a second registration fails in debug builds.
#include "runtime/core/run_state.h"

namespace lyn::runtime {

const PrimitiveTable& primitive_table() {
    static const PrimitiveTable table = [] {
        PrimitiveTable t;
        register_frame_primitives(t);
        register_control_primitives(t);
        register_numeric_primitives(t);
        register_variable_primitives(t);
        register_for_primitives(t);
        register_string_primitives(t);
        register_array_primitives(t);
        register_memory_primitives(t);
        register_text_io_primitives(t);
        register_file_primitives(t);
        register_machine_primitives(t);
        register_dialog_primitives(t);
        register_mouse_primitives(t);
        register_menu_primitives(t);
        register_window_primitives(t);
        register_program_primitives(t);
        register_sort_primitives(t);
        register_matrix_primitives(t);
        register_ems_primitives(t);
        register_text_window_primitives(t);
        register_system_primitives(t);
        register_graphics_primitives(t);
        register_draw_primitives(t);
        register_misc_primitives(t);
        register_record_primitives(t);
        // CLEAR, in this order: the strings and arrays, the drawing state, the records.
        t.clear_variables = [](Run& r) {
            clear_strings_and_arrays(r);
            clear_drawing(r);
            clear_records(r);
        };
        return t;
    }();
    return table;
}

}  // namespace lyn::runtime
