// `lyn --lsp`: a language server over the protocol's JSON-RPC. It keeps the text of
// each open document and its analysis, and answers from the analysis.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/document_analysis.h"

namespace lyn::lsp {

using nlohmann::json;

class LanguageServer {
public:
    // `send` gets every message the server writes (responses and notifications).
    explicit LanguageServer(std::function<void(const json&)> send);

    // One message from the client; a body that is no JSON gets the parse error.
    void handle_body(const std::string& body);
    void handle(const json& message);

    bool exit_requested() const { return m_exit; }
    // As the protocol asks: 0 after shutdown, 1 when the client exits without one.
    int exit_status() const { return m_shutdown ? 0 : 1; }

    struct Document {
        std::string text;
        long version = 0;
        DocumentAnalysis analysis;
    };
    const Document* document(const std::string& uri) const;

private:
    using Handler = json (LanguageServer::*)(const json& params);
    static const std::map<std::string, Handler, std::less<>>& handlers();

    json initialize(const json& params);
    json initialized(const json& params);
    json shutdown(const json& params);
    json exit(const json& params);
    json did_open(const json& params);
    json did_change(const json& params);
    json did_close(const json& params);
    json formatting(const json& params);
    json range_formatting(const json& params);
    json document_symbol(const json& params);
    json definition(const json& params);
    json references(const json& params);
    json hover(const json& params);
    json completion(const json& params);

    Document& document_of(const json& params);
    void analyse(const std::string& uri, Document& d);
    json format_lines(const Document& d, int first, int last);

    std::function<void(const json&)> m_send;
    std::map<std::string, Document> m_documents;
    bool m_shutdown = false;
    bool m_exit = false;
};

// Serves on the given streams until the client exits or the input ends; the process's exit status.
int serve_language_protocol(std::FILE* in, std::FILE* out);

}  // namespace lyn::lsp
