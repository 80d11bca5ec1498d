// Text encodings at the host's edge: UTF-8 listings in, UTF-8 listings out.
#include "startup/text_encoding.h"

#include "host/cp437.h"
#include "progfile/listing.h"

namespace lyn::startup {

namespace {

// Converts listings to code page 437 on the way in and code page text to UTF-8 on the way out. The
// decoder set by install_listing_encoding runs listing_to_code_page, which under Auto first asks
// is_code_page_utf8 and keeps the bytes unchanged if the answer is no. Both walk the text with the
// same decoding and mapping, so a text that passes the check converts without a '?'.
constexpr char32_t kByteOrderMark = 0xFEFF;

// A character of a listing: plain ASCII (control characters included) is itself.
int code_page_code(char32_t code_point) {
    if (code_point < 0x80) return static_cast<int>(code_point);
    return host::unicode_to_cp437(code_point);
}

}  // namespace

bool is_code_page_utf8(std::string_view bytes) {
    size_t at = 0;
    char32_t code_point = 0;
    while (at < bytes.size()) {
        const size_t start = at;
        if (!host::decode_utf8(bytes, at, code_point)) return false;
        // Only a mark at the very start is skipped; a later one is judged like any other
        // character.
        if (start == 0 && code_point == kByteOrderMark) continue;
        if (code_page_code(code_point) < 0) return false;
    }
    return true;
}

std::string listing_to_code_page(std::string_view bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::Cp437 || (encoding == TextEncoding::Auto && !is_code_page_utf8(bytes)))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    size_t at = 0;
    char32_t code_point = 0;
    while (at < bytes.size()) {
        const size_t start = at;
        // Asked for UTF-8, a byte that is none stays what it was.
        if (!host::decode_utf8(bytes, at, code_point)) {
            // Nothing here advances at, so the loop relies on decode_utf8 moving it on failure as
            // well.
            out.push_back(bytes[start]);
            continue;
        }
        if (start == 0 && code_point == kByteOrderMark) continue;
        const int code = code_page_code(code_point);
        out.push_back(code < 0 ? '?' : static_cast<char>(code));
    }
    return out;
}

std::string code_page_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto ch = static_cast<uint8_t>(c);
        // A line feed takes the glyph branch too, so a caller that wants line ends adds them
        // itself.
        if (ch == '\t' || (ch >= 0x20 && ch < 0x7F))
            out.push_back(c);
        else
            out += host::cp437_utf8(ch);
    }
    return out;
}

void install_listing_encoding(TextEncoding encoding) {
    if (encoding == TextEncoding::Cp437) {
        progfile::set_listing_decoder({});
        return;
    }
    progfile::set_listing_decoder([encoding](std::string_view bytes) { return listing_to_code_page(bytes, encoding); });
}

}  // namespace lyn::startup
