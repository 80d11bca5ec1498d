// Printed listings: line numbers, wrapping at the print width, pages with form
// feeds; and the LIST and LLIST statements of the run-time.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "progfile/program.h"

namespace lyn::progfile {

inline constexpr char kFormFeed = 0x0C;

// The configuration's printer settings (NU, FF, PL, PW, LL).
struct PrintOptions {
    bool line_numbers = false;
    bool form_feed_at_end = false;
    uint16_t page_length = 0;  // 0: no paging
    bool page_wait = false;
    uint16_t width = 78;
};

struct PrintSeams {
    std::function<bool()> break_requested;  // the run-time's break flag
    // After a page with page wait on: "Press Key for next Page"; false for Esc.
    std::function<bool()> wait_for_page;
};

// Writes bytes to the printer; false on an output failure.
using PrintOutput = std::function<bool(const char* bytes, size_t count)>;

// Prints lines first .. end-1 (the Print commands). False when the output failed or was stopped.
bool print_listing(Program& program, uint16_t first, uint16_t end, const PrintOptions& options, const PrintSeams& seams,
                   const PrintOutput& out);
// The same through the printer device LPT1.
bool print_to_printer(Program& program, uint16_t first, uint16_t end, const PrintOptions& options,
                      const PrintSeams& seams);

// LIST [name$]: to the screen (no name, or CON:), to an LPT device, or to a
// listing file prepared with .LST and backed up.
void list_statement(Program& program, std::optional<std::string_view> name, const PrintOutput& screen,
                    const std::function<bool()>& break_requested);
// LLIST: to the printer as the Print commands print, without their page wait.
void llist_statement(Program& program, const PrintOptions& options, const std::function<bool()>& break_requested);

}  // namespace lyn::progfile
