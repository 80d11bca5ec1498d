// Arbitrary bytes as a program file: the reader must refuse or load them
// without reading outside its buffers; whatever loads is saved and listed again.
#include <cstddef>
#include <cstdint>

#include "program/program_store.h"
#include "machine/machine_config.h"
#include "progfile/listing.h"
#include "progfile/program_file.h"
#include "progfile/tool_session.h"
#include "errors/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lyn::progfile;
    static ToolSession session{lyn::machine::MachineConfig{}};
    Program& program = session.program();
    session.put_file("FUZZ.LYN", data, size);
    try {
        if (load_program(program, "FUZZ") == LoadStatus::loaded) {
            size_t total = 0;
            for_each_display_line(program, 0, program.store.total_lines(), [&](const DisplayLine& d) {
                total += d.text.size();
                return true;
            });
            save_program(program, "AGAIN");
        }
    } catch (const LoadRestart&) {
    } catch (const lyn::runtime::RunError&) {
        program.clear();
        program.loading = false;
    }
    return 0;
}
