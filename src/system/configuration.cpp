// Configuration lines: two-letter keys and their flag, number, text and colour values.
#include "system/configuration.h"

#include <cstring>

namespace lyn::system {

namespace {

// Turns the configuration file's text into settings. A byte source is cut into lines, each line is
// read through a Cursor, and its two-letter key is looked up in a table that gives the kind of
// value and the member to set. Lines are applied in order, so a later line for the same key
// overrides an earlier one, and whatever no line sets keeps its earlier value.
enum class ValueKind : uint8_t { Flag, Number, Text, Colours };

// The kind decides which member pointer is used: flag for Flag, number for Number. Text and
// Colours leave both null because their readers write fixed members.
struct KeyEntry {
    char key[3];
    ValueKind kind;
    uint8_t Configuration::*flag;
    uint16_t Configuration::*number;
};

// clang-format off
//  key    kind                flag member                          number member
constexpr KeyEntry kKeys[] = {
    {"FF", ValueKind::Flag,    &Configuration::form_feed_at_end,    nullptr},
    {"LL", ValueKind::Number,  nullptr,                             &Configuration::listing_line_length},
    {"PL", ValueKind::Number,  nullptr,                             &Configuration::page_length},
    {"PW", ValueKind::Flag,    &Configuration::page_wait,           nullptr},
    {"NU", ValueKind::Flag,    &Configuration::number_lines,        nullptr},
    {"CN", ValueKind::Flag,    &Configuration::check_new_names,     nullptr},
    {"LN", ValueKind::Flag,    &Configuration::lower_names,         nullptr},
    {"LS", ValueKind::Flag,    &Configuration::small_font,          nullptr},
    {"KB", ValueKind::Flag,    &Configuration::plain_keyboard,      nullptr},
    {"NN", ValueKind::Text,    nullptr,                             nullptr},
    {"CO", ValueKind::Colours, nullptr,                             nullptr},
};
// clang-format on

// The line as the parser sees it: a C string, so an embedded zero ends it.
struct Cursor {
    const char* p;
    const char* end;
    char peek() const { return p < end ? *p : '\0'; }
    // The zero test must come before strchr, which also finds the terminator of set and would step
    // over an embedded zero.
    void skip(const char* set) {
        while (p < end && *p != '\0' && std::strchr(set, *p)) ++p;
    }
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Each colour is two hex digits, so "0E 17" sets the first two to 0x0E and 0x17. The first
// character that is no hex digit ends the list; a colour with only one digit and those after it
// keep their values.
void read_colours(Configuration& config, Cursor& at) {
    for (auto& colour : config.colours) {
        at.skip(" ,");
        int high = hex_digit(at.peek());
        if (high < 0) return;
        ++at.p;
        int low = hex_digit(at.peek());
        if (low < 0) return;
        ++at.p;
        colour = static_cast<uint8_t>(high << 4 | low);
    }
}

void read_text(Configuration& config, Cursor& at) {
    at.skip(" \t");
    const char* start = at.p;
    while (at.p < at.end && *at.p != '\0' && *at.p != '\r' && *at.p != '\n') ++at.p;
    // Longer names are cut to the first 127 characters.
    size_t length = std::min(static_cast<size_t>(at.p - start), kProgramNameMax);
    // An empty value would leave new programs without a name to save under.
    if (length == 0) return;
    config.default_program_name.assign(start, length);
}

}  // namespace

void apply_configuration_line(Configuration& config, std::string_view line) {
    Cursor at{line.data(), line.data() + line.size()};
    // One leading apostrophe is skipped, so a key may be written with or without it.
    if (at.peek() == '\'') ++at.p;
    at.skip(" ");
    char key[2];
    for (char& c : key) {
        // Clearing bit 5 folds lower case to upper: 'f' (0x66) becomes 'F' (0x46). At the end of
        // the line the character stays zero, which matches no key.
        c = static_cast<char>(at.peek() & ~0x20);
        if (at.peek() != '\0') ++at.p;
    }
    for (const auto& entry : kKeys) {
        if (entry.key[0] != key[0] || entry.key[1] != key[1]) continue;
        switch (entry.kind) {
            case ValueKind::Flag:
                at.skip(" ");
                // Only "+" turns a flag on; any other character, or none, turns it off.
                config.*entry.flag = at.peek() == '+' ? 1 : 0;
                break;
            case ValueKind::Number: {
                at.skip(" ");
                uint16_t value = 0;  // wraps at 16 bits: the file is trusted to be sensible
                while (at.peek() >= '0' && at.peek() <= '9')
                    value = static_cast<uint16_t>(value * 10 + (*at.p++ - '0'));
                // Without digits this stores 0, not the earlier value.
                config.*entry.number = value;
                break;
            }
            case ValueKind::Text: read_text(config, at); break;
            case ValueKind::Colours: read_colours(config, at); break;
        }
        return;
    }
}

void apply_configuration_stream(Configuration& config, const ByteSource& read) {
    uint8_t chunk[512];
    size_t have = 0, used = 0;
    std::string line;
    line.reserve(kLineBufferBytes);
    bool ended = false;
    while (!ended) {
        line.clear();
        // Stopping at 199 bytes splits a longer line, and the rest is parsed as a line of its own,
        // with its own key.
        while (line.size() < kLineBufferBytes - 1) {
            if (used == have) {
                have = read(chunk, sizeof chunk);
                used = 0;
                if (have == 0) {
                    ended = true;
                    break;
                }
            }
            char c = static_cast<char>(chunk[used++]);
            line.push_back(c);
            if (c == '\n') break;
        }
        // A last line without a line feed is still applied; the empty line left at the end of the
        // stream is not.
        if (!line.empty()) apply_configuration_line(config, line);
    }
}

void apply_configuration_text(Configuration& config, std::string_view text) {
    size_t at = 0;
    apply_configuration_stream(config, [&](uint8_t* buffer, size_t capacity) {
        // Once the text is used up this gives 0, which the stream reader takes as the end.
        size_t n = std::min(capacity, text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return n;
    });
}

progfile::PrintOptions printer_options(const Configuration& c) {
    progfile::PrintOptions options;
    options.line_numbers = c.number_lines != 0;
    options.form_feed_at_end = c.form_feed_at_end != 0;
    options.page_length = c.page_length;
    options.page_wait = c.page_wait != 0;
    options.width = c.listing_line_length;
    return options;
}

}  // namespace lyn::system
