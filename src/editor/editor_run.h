// The editor's Run, View and direct mode on the run loop: the run screen the
// program draws on, the Stop dialog, and single lines run at once.
#pragma once
#include <memory>
#include <vector>

#include "editor/run_screen.h"
#include "editor/screen_editor.h"
#include "progfile/print_listing.h"

namespace lyn::runtime {
struct Run;
struct RunOutcome;
struct ProgramLoadRequest;
class ProgramRunner;
}  // namespace lyn::runtime

namespace lyn::editor {

inline constexpr int kDirectLineMax = 200;

class EditorRun : public RunService {
public:
    struct Parts {
        system::System& system;
        progfile::Program& program;
        progfile::LineSource& source;
        tokenizer::LineTokenizer& tokenizer;
        translator::Translator& translator;
    };
    explicit EditorRun(const Parts& parts);
    ~EditorRun() override;

    void reset() override;
    bool run_program() override;
    machine::FarPtr error_position() const override { return m_error_position; }
    void view() override;
    bool direct_mode() override;
    void program_end() override;

private:
    runtime::ProgramRunner& runner();
    runtime::Run& run_state();
    void enter_run_screen();
    void leave_run_screen();
    void print(std::string_view text);
    // A line typed on the run screen; false for Esc on an empty line.
    std::string read_line();
    void direct_line(const std::string& line);
    // Returns as run_program does when CHAIN ran the new program; else restarts the editor.
    bool load_from_direct_mode(const runtime::ProgramLoadRequest& request);
    // The outcome of a run of the program: true at its end, false through
    // EDIT; an error is thrown after error_position is set.
    bool program_outcome(const runtime::RunOutcome& out);
    int translate();

    Parts m_parts;
    std::unique_ptr<runtime::ProgramRunner> m_runner;
    bool m_stopped = false;  // a break stopped the program: CONT may continue it
    machine::FarPtr m_error_position{};
    machine::FarPtr m_direct_code{};         // a block for the tokens of one direct line
    progfile::PrintOptions m_print_options;  // LLIST's, from the configuration
    RunScreen m_screen;                      // the program's screen while the editor is shown
};

}  // namespace lyn::editor
