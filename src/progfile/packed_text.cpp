// Packed line text: pack and expand.
#include "progfile/packed_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tokenizer/token_catalogue.h"

namespace lyn::progfile {

// `column` runs over the text and `n` over the output. With a name at column 2 of length 1, kind 1
// and reference 4, the text "  A% = 5" packs to 02 E1 04 00 01 3D 01 35 and a closing 00; the
// result is 8.
uint16_t pack_line(std::string_view text, const NameOccurrence* occurrences, int occurrence_count, uint8_t* out) {
    size_t column = 0;
    uint16_t n = 0;
    while (column < text.size() && text[column] != '\0') {
        auto c = static_cast<uint8_t>(text[column]);
        // These values would be read back as a blank run, the escape or a name, so they go behind
        // the escape byte; DFh itself becomes DF DF.
        if (c < 0x20 || c > 0xDE) {
            out[n++] = kEscape;
            out[n++] = c;
            ++column;
            continue;
        }
        const NameOccurrence* found = nullptr;
        for (int i = 0; i < occurrence_count; ++i)
            if (occurrences[i].column == column) {
                found = &occurrences[i];
                break;
            }
        if (found) {
            out[n++] = static_cast<uint8_t>(kFirstNameByte + found->kind);
            // Low byte first, the order in which expand_line joins the two.
            out[n++] = static_cast<uint8_t>(found->reference);
            out[n++] = static_cast<uint8_t>(found->reference >> 8);
            column += found->length;
            // Kinds 0 to 11 use the six suffixes twice, so kinds 1 and 7 both take '%'. The kind
            // byte already tells the suffix, so a written one is skipped; expand_line decides
            // afresh whether to show it.
            if (found->kind < 12 && column < text.size() && text[column] == kSuffixes[found->kind % 6]) ++column;
            continue;
        }
        if (c == ' ') {
            // A run stops at 30 to stay below 20h, where plain characters begin; 45 blanks become
            // 1E 0F.
            uint8_t run = 0;
            while (run < 30 && column < text.size() && text[column] == ' ') ++run, ++column;
            out[n++] = run;
            continue;
        }
        out[n++] = c;
        ++column;
    }
    out[n] = 0;
    return n;
}

namespace {

struct Writer {
    char* buffer;
    int length = 0;
    void put(char c) {
        // Characters past column 240 are dropped, which leaves the buffer's last byte for the NUL.
        if (length < kLineBufferSize) buffer[length++] = c;
    }
    void put(std::string_view s) {
        for (char c : s) put(c);
    }
};

struct DroppedSuffix {
    int at;  // output column the suffix would have been written at
    char suffix;
};
constexpr int kMaxDroppedSuffixes = 64;

// Writes the suffixes back in when leaving them out would change how the line reads.
int restore_needed_suffixes(const NameSpelling& names, const DroppedSuffix* dropped, int count, char* buffer,
                            int length) {
    if (count == 0 || !names.reads_back_same) return length;
    std::string with;
    with.reserve(static_cast<size_t>(length + count));
    int from = 0;
    for (int i = 0; i < count; ++i) {
        // The recorded columns ascend because the line was written left to right. "A=B" with '!'
        // left out at 1 and 3 becomes "A!=B!".
        with.append(buffer + from, static_cast<size_t>(dropped[i].at - from));
        with += dropped[i].suffix;
        from = dropped[i].at;
    }
    with.append(buffer + from, static_cast<size_t>(length - from));
    if (names.reads_back_same(std::string_view(buffer, static_cast<size_t>(length)), with)) return length;
    // The restored suffixes can push the line past 240 characters, so it is cut before it is
    // copied back.
    length = std::min(static_cast<int>(with.size()), kLineBufferSize);
    std::memcpy(buffer, with.data(), static_cast<size_t>(length));
    buffer[length] = '\0';
    return length;
}

}  // namespace

int expand_line(const uint8_t* packed, int packed_bytes, int depth, int line_class, const NameSpelling& names,
                char* buffer) {
    Writer w{buffer};
    DroppedSuffix dropped[kMaxDroppedSuffixes];
    int dropped_count = 0;
    // Classes 3 and up stand one level further out than the lines they enclose. At depth 0 this
    // gives -1, and the loop below then writes no blanks.
    int levels = line_class >= 3 ? depth - 1 : depth;
    for (int i = 0; i < levels * 2; ++i) w.put(' ');
    for (int i = 0; i < packed_bytes;) {
        uint8_t b = packed[i++];
        if (b == 0) break;
        if (b < 0x20) {
            for (int k = 0; k < b; ++k) w.put(' ');
        } else if (b < kEscape) {
            w.put(static_cast<char>(b));
        } else if (b == kEscape) {
            if (i < packed_bytes) w.put(static_cast<char>(packed[i++]));
        } else {
            if (i + 2 > packed_bytes) break;  // a reference cut off by the area end
            int kind = b - kFirstNameByte;
            uint16_t reference = static_cast<uint16_t>(packed[i] | (packed[i + 1] << 8));
            i += 2;
            // The reference has been stepped over by now, so expansion resumes at the byte behind
            // it.
            if (static_cast<size_t>(kind) >= tokens::name_kind_bytes.size()) continue;  // a damaged file: no such kind
            // References step by the kind's entry size, so division gives the index: with 4 bytes
            // per entry, reference 12 is name 3.
            std::string_view name =
                names.name
                    ? names.name(kind,
                                 static_cast<uint16_t>(reference / tokens::name_kind_bytes[static_cast<size_t>(kind)]))
                    : std::string_view{};
            w.put(name);
            if (kind < 12) {
                int scalar = kind % 6;
                char first = name.empty() ? 0 : name[0];
                if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 32);
                // A suffix is left out only if the kind is the default of the name's first letter,
                // taken as upper case. Without a table, or with an empty name, the suffix is
                // written.
                bool is_default =
                    names.default_kinds && first >= 'A' && first <= 'Z' && names.default_kinds[first - 'A'] == scalar;
                if (!is_default)
                    w.put(kSuffixes[scalar]);
                else if (dropped_count < kMaxDroppedSuffixes && w.length < kLineBufferSize)
                    dropped[dropped_count++] = {w.length, kSuffixes[scalar]};
            }
        }
    }
    buffer[w.length] = '\0';
    return restore_needed_suffixes(names, dropped, dropped_count, buffer, w.length);
}

int display_text(const uint8_t* packed, int packed_bytes, int depth, int line_class, bool folded_head,
                 const NameSpelling& names, char* buffer) {
    int n = expand_line(packed, packed_bytes, depth, line_class, names, buffer);
    if (!folded_head) return n;
    // Makes room for the two prefix characters: at n = 239 only 238 are kept and the result is 240
    // long.
    int keep = n + 2 > kLineBufferSize ? kLineBufferSize - 2 : n;
    // Source and target overlap, hence memmove. The NUL is not moved along, so it is set again
    // below.
    std::memmove(buffer + 2, buffer, static_cast<size_t>(keep));
    buffer[0] = '>';
    buffer[1] = ' ';
    buffer[keep + 2] = '\0';
    return keep + 2;
}

}  // namespace lyn::progfile
