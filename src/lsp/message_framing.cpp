// Framing on plain stdio streams: the server reads one message at a time and answers
// before it reads the next, so nothing needs to be buffered beyond one body.
#include "lsp/message_framing.h"

#include <cstdlib>
#include <cstring>

namespace lyn::lsp {

namespace {

constexpr size_t kMaxBody = 64u << 20;  // far beyond any listing; a bad length ends the input

bool read_header_line(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        if (line.size() < 4096) line += static_cast<char>(c);
    }
    return !line.empty();
}

}  // namespace

std::optional<std::string> read_message(std::FILE* in) {
    std::string line;
    for (;;) {
        long length = -1;
        bool any = false;
        while (read_header_line(in, line)) {
            any = true;
            if (line.empty()) break;
            constexpr std::string_view key = "content-length:";
            if (line.size() > key.size() && strncasecmp(line.c_str(), key.data(), key.size()) == 0)
                length = std::strtol(line.c_str() + key.size(), nullptr, 10);
        }
        if (!any) return std::nullopt;
        if (length < 0) {
            if (std::feof(in)) return std::nullopt;
            continue;
        }
        if (static_cast<size_t>(length) > kMaxBody) return std::nullopt;
        std::string body(static_cast<size_t>(length), '\0');
        if (length > 0 && std::fread(body.data(), 1, body.size(), in) != body.size()) return std::nullopt;
        return body;
    }
}

void write_message(std::FILE* out, std::string_view body) {
    std::fprintf(out, "Content-Length: %zu\r\n\r\n", body.size());
    std::fwrite(body.data(), 1, body.size(), out);
    std::fflush(out);
}

}  // namespace lyn::lsp
