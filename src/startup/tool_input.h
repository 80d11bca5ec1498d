// Loading the file a tool mode names: a program file by its header, else a listing merged line by line.
#pragma once
#include <string>

namespace lyn::progfile {
class ToolSession;
}

namespace lyn::startup {

struct ToolInput {
    static constexpr long kLoaded = -1;
    static constexpr long kNotLoaded = -2;
    // kLoaded, kNotLoaded, or the first listing line (from 1) that failed the syntax check.
    long status = kLoaded;
    std::string problem;  // why nothing was loaded, as one line for stderr
};

// dos_path: the file's name inside drive C when it lies there; empty: it is copied in first.
ToolInput load_tool_program(progfile::ToolSession& session, const std::string& host_path,
                            const std::string& dos_path = {});

}  // namespace lyn::startup
