// The server's requests, each answered from the document's last analysis. Documents
// are analysed whole on every change: a listing runs through the tokenizer in
// milliseconds, and the structure check needs the whole program anyway.
#include "lsp/language_server.h"

#include <algorithm>

#include "lsp/language_keywords.h"
#include "lsp/message_framing.h"
#include "system/version.h"

namespace lyn::lsp {

namespace {

// JSON-RPC's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// The protocol's enumerations used here.
constexpr int kSyncFull = 1;
constexpr int kSeverityError = 1;
// Procedures, functions and DEFFN heads all go out as Function; labels get Key, so the outline can
// tell the two groups apart.
constexpr int kSymbolFunction = 12, kSymbolKey = 20;
constexpr int kCompletionFunction = 3, kCompletionVariable = 6, kCompletionKeyword = 14;

// Thrown by a handler to choose its own error code. It has no base class, so handle() needs a
// catch clause of its own for it.
struct RequestError {
    int code;
    std::string message;
};

// Columns go out unchanged, because the analysis already counts them in UTF-16 units.
json position(int line, int character) { return {{"line", line}, {"character", character}}; }

json range(const TextSpan& s) { return {{"start", position(s.line, s.start)}, {"end", position(s.line, s.end)}}; }

json location(const std::string& uri, const TextSpan& s) { return {{"uri", uri}, {"range", range(s)}}; }

// The UTF-16 column just past the line's last character. The column list has an entry for the end
// too, so back() exists even for an empty line; `line` itself must be a valid index.
int line_end(const DocumentAnalysis& a, int line) { return a.columns[static_cast<size_t>(line)].back(); }

// Byte offset of a protocol position in UTF-8 text (clamped to the line and the text).
size_t offset_of(const std::string& text, int line, int character) {
    // Works on the raw text, not on the analysis, because did_change calls it between edits, when
    // the analysis is out of date. A line past the last one gives the end of the text.
    size_t pos = 0;
    for (int l = 0; l < line; ++l) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) return text.size();
        pos = nl + 1;
    }
    int units = 0;
    // Stops at the line break, so a column that is too large ends on its own line. In "aé😀b"
    // column 4 passes 1 + 2 + 4 bytes and gives offset 7. Column 3, inside the surrogate pair,
    // gives 7 as well, since a character is passed whole.
    while (pos < text.size() && text[pos] != '\n' && units < character) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        // The lead byte tells the length of the sequence. A stray continuation byte counts as one
        // byte and one unit, so the loop moves on in malformed text too.
        const size_t bytes = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // Four-byte sequences lie outside the basic plane and take a surrogate pair in UTF-16;
        // shorter ones take one unit.
        units += bytes == 4 ? 2 : 1;
        pos = std::min(text.size(), pos + bytes);
    }
    return pos;
}

std::string_view definition_word(DefinitionKind k) {
    switch (k) {
        case DefinitionKind::Procedure: return "PROCEDURE";
        case DefinitionKind::Function: return "FUNCTION";
        case DefinitionKind::DefFn: return "DEFFN";
        case DefinitionKind::Label: return "label";
    }
    return "";
}

// A Definition carries no kind and index of its own, so the way from a use leads over the defining
// use of the same name and then over its position. With several definitions of one name, the first
// in the order of `uses` that has an entry wins. The pointer points into `a` and lasts only until
// the document is analysed again.
const Definition* definition_of(const DocumentAnalysis& a, const NameUse& use) {
    for (const NameUse& u : a.uses)
        if (u.definition && u.kind == use.kind && u.index == use.index)
            for (const Definition& d : a.definitions)
                if (d.name_span.line == u.span.line && d.name_span.start == u.span.start) return &d;
    return nullptr;
}

}  // namespace

LanguageServer::LanguageServer(std::function<void(const json&)> send) : m_send(std::move(send)) {}

// Requests and notifications share one table and one signature; handle() drops the result of a
// notification. What initialize announces has to have its entry here.
const std::map<std::string, LanguageServer::Handler, std::less<>>& LanguageServer::handlers() {
    static const std::map<std::string, Handler, std::less<>> table = {
        {"initialize", &LanguageServer::initialize},
        {"initialized", &LanguageServer::initialized},
        {"shutdown", &LanguageServer::shutdown},
        {"exit", &LanguageServer::exit},
        {"textDocument/didOpen", &LanguageServer::did_open},
        {"textDocument/didChange", &LanguageServer::did_change},
        {"textDocument/didClose", &LanguageServer::did_close},
        {"textDocument/formatting", &LanguageServer::formatting},
        {"textDocument/rangeFormatting", &LanguageServer::range_formatting},
        {"textDocument/documentSymbol", &LanguageServer::document_symbol},
        {"textDocument/definition", &LanguageServer::definition},
        {"textDocument/references", &LanguageServer::references},
        {"textDocument/hover", &LanguageServer::hover},
        {"textDocument/completion", &LanguageServer::completion},
    };
    return table;
}

void LanguageServer::handle_body(const std::string& body) {
    // With exceptions turned off, bad JSON comes back as a discarded value. A JSON array is turned
    // away as well, and the error carries a null id because none could be read.
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        m_send({{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", kParseError}, {"message", "Parse error"}}}});
        return;
    }
    handle(message);
}

void LanguageServer::handle(const json& message) {
    // The id alone decides whether the client gets an answer. Without one the message is a
    // notification, and reply_error stays silent on every path below, unknown methods included.
    const bool request = message.contains("id");
    const json id = request ? message["id"] : json();
    auto reply_error = [&](int code, const std::string& text) {
        if (request) m_send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
    };
    const auto method_field = message.find("method");
    if (method_field == message.end() || !method_field->is_string()) {
        // A response to a request of ours (we send none) or nothing at all.
        if (!message.contains("result") && !message.contains("error")) reply_error(kInvalidRequest, "no method");
        return;
    }
    const std::string& method = method_field->get_ref<const std::string&>();
    // After shutdown only exit gets through, which leaves m_shutdown set for exit_status().
    if (m_shutdown && method != "exit") {
        reply_error(kInvalidRequest, "the server is shut down");
        return;
    }
    const auto it = handlers().find(method);
    if (it == handlers().end()) {
        reply_error(kMethodNotFound, "unknown method " + method);
        return;
    }
    // Static, so that the reference below can bind to it without a copy. Handlers that need a
    // field then fail in at() and the client gets "invalid params".
    static const json kNoParams = json::object();
    const json& params = message.contains("params") ? message["params"] : kNoParams;
    // Handlers read their fields with at() and typed conversions and do no checks of their own: a
    // missing field or a wrong type throws json::exception, which becomes the invalid-params reply
    // here.
    try {
        json result = (this->*(it->second))(params);
        if (request) m_send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
    } catch (const RequestError& e) {
        reply_error(e.code, e.message);
    } catch (const json::exception& e) {
        reply_error(kInvalidParams, e.what());
    }
}

const LanguageServer::Document* LanguageServer::document(const std::string& uri) const {
    auto it = m_documents.find(uri);
    return it == m_documents.end() ? nullptr : &it->second;
}

// Throws where document() returns null, so handlers can use the result at once. The reference is
// into the map and holds until the document is closed.
LanguageServer::Document& LanguageServer::document_of(const json& params) {
    const std::string& uri = params.at("textDocument").at("uri").get_ref<const std::string&>();
    auto it = m_documents.find(uri);
    if (it == m_documents.end()) throw RequestError{kInvalidParams, "document not open: " + uri};
    return it->second;
}

// Every change of the text must end here, since the other requests read only d.analysis. The list
// is sent even when it is empty: each publication replaces the one before, and that is how solved
// problems vanish from the editor.
void LanguageServer::analyse(const std::string& uri, Document& d) {
    d.analysis = analyse_document(d.text);
    json list = json::array();
    for (const Problem& p : d.analysis.problems)
        list.push_back(
            {{"range", range(p.span)}, {"severity", kSeverityError}, {"source", "lyn"}, {"message", p.message}});
    m_send({{"jsonrpc", "2.0"},
            {"method", "textDocument/publishDiagnostics"},
            {"params", {{"uri", uri}, {"version", d.version}, {"diagnostics", list}}}});
}

json LanguageServer::initialize(const json&) {
    // "utf-16" must agree with the columns of the analysis and with the counting in offset_of().
    json capabilities = {
        {"positionEncoding", "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", kSyncFull}}},
        {"documentFormattingProvider", true},
        {"documentRangeFormattingProvider", true},
        {"documentSymbolProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"hoverProvider", true},
        {"completionProvider", {{"resolveProvider", false}}},
    };
    return {{"capabilities", capabilities}, {"serverInfo", {{"name", "lyn"}, {"version", system::kVersionText}}}};
}

json LanguageServer::initialized(const json&) { return nullptr; }

json LanguageServer::shutdown(const json&) {
    // Only sets the flag; the serving loop runs on until exit arrives or the input ends.
    m_shutdown = true;
    return nullptr;
}

json LanguageServer::exit(const json&) {
    m_exit = true;
    return nullptr;
}

json LanguageServer::did_open(const json& params) {
    const json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    // Opening a URI that is already open reuses its entry and overwrites text, version and
    // analysis.
    Document& d = m_documents[uri];
    d.text = item.at("text").get<std::string>();
    d.version = item.value("version", 0L);
    analyse(uri, d);
    return nullptr;
}

json LanguageServer::did_change(const json& params) {
    Document& d = document_of(params);
    // Changes build on each other: each range refers to the text as the change before it left it,
    // so the offsets are worked out anew every time and the analysis waits until the loop is done.
    for (const json& change : params.at("contentChanges")) {
        if (!change.contains("range")) {
            d.text = change.at("text").get<std::string>();
            continue;
        }
        // Clients may send ranges even to a server that asked for whole texts.
        const json& r = change.at("range");
        const size_t from = offset_of(d.text, r.at("start").at("line"), r.at("start").at("character"));
        // An end before the start is raised to the start, which turns the change into a plain
        // insertion and keeps the length from wrapping round. In "PRINT 1", columns 6 to 7 with
        // the text "2" replace one byte and give "PRINT 2".
        const size_t to = std::max(from, offset_of(d.text, r.at("end").at("line"), r.at("end").at("character")));
        d.text.replace(from, to - from, change.at("text").get<std::string>());
    }
    // A client that sends no version keeps the last one known.
    d.version = params.at("textDocument").value("version", d.version);
    analyse(params.at("textDocument").at("uri").get<std::string>(), d);
    return nullptr;
}

json LanguageServer::did_close(const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    // Closing a document that is not open is no error, so this does not go through document_of().
    // The empty list then takes its problems off the screen.
    m_documents.erase(uri);
    m_send({{"jsonrpc", "2.0"},
            {"method", "textDocument/publishDiagnostics"},
            {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
    return nullptr;
}

json LanguageServer::format_lines(const Document& d, int first, int last) {
    const DocumentAnalysis& a = d.analysis;
    json edits = json::array();
    // An empty document gives -1 here, and the loop does not run.
    last = std::min(last, static_cast<int>(a.lines.size()) - 1);
    for (int line = std::max(first, 0); line <= last; ++line) {
        const auto& shown = a.shown[static_cast<size_t>(line)];
        // Lines without an editor's text stay as typed, and lines already in that form give no
        // edit. Each edit covers one whole line without its line break, so edits never overlap and
        // line numbers stay valid.
        if (!shown || *shown == a.lines[static_cast<size_t>(line)]) continue;
        edits.push_back({{"range", {{"start", position(line, 0)}, {"end", position(line, line_end(a, line))}}},
                         {"newText", *shown}});
    }
    return edits;
}

json LanguageServer::formatting(const json& params) {
    const Document& d = document_of(params);
    return format_lines(d, 0, static_cast<int>(d.analysis.lines.size()) - 1);
}

json LanguageServer::range_formatting(const json& params) {
    const Document& d = document_of(params);
    const json& r = params.at("range");
    const int first = r.at("start").at("line");
    int last = r.at("end").at("line");
    // A range that ends at the start of a line leaves that line alone.
    if (last > first && r.at("end").at("character").get<int>() == 0) --last;
    return format_lines(d, first, last);
}

json LanguageServer::document_symbol(const json& params) {
    const DocumentAnalysis& a = document_of(params).analysis;
    json symbols = json::array();
    for (const Definition& def : a.definitions) {
        const int end = def.last_line;
        // Runs over whole lines, from column 0 of the head to the end of the last line, so that
        // the name's own range lies inside it, as the protocol demands.
        json whole = {{"start", position(def.first_line, 0)}, {"end", position(end, line_end(a, end))}};
        symbols.push_back(
            {{"name", def.name},
             {"detail", std::string(definition_word(def.kind)) + (def.detail.empty() ? "" : ": ") + def.detail},
             {"kind", def.kind == DefinitionKind::Label ? kSymbolKey : kSymbolFunction},
             {"range", whole},
             {"selectionRange", range(def.name_span)}});
    }
    return symbols;
}

json LanguageServer::definition(const json& params) {
    const DocumentAnalysis& a = document_of(params).analysis;
    const json& p = params.at("position");
    // Null is a valid answer here: it tells the client that nothing was found, not that the
    // request failed.
    const NameUse* use = name_use_at(a, p.at("line"), p.at("character"));
    if (!use) return nullptr;
    const Definition* def = definition_of(a, *use);
    if (!def) return nullptr;
    return location(params.at("textDocument").at("uri").get<std::string>(), def->name_span);
}

json LanguageServer::references(const json& params) {
    const DocumentAnalysis& a = document_of(params).analysis;
    const json& p = params.at("position");
    const NameUse* use = name_use_at(a, p.at("line"), p.at("character"));
    json found = json::array();
    if (!use) return found;
    bool with_definition = true;
    if (params.contains("context")) with_definition = params["context"].value("includeDeclaration", true);
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    for (const NameUse& u : a.uses)
        if (u.kind == use->kind && u.index == use->index && (with_definition || !u.definition))
            found.push_back(location(uri, u.span));
    return found;
}

json LanguageServer::hover(const json& params) {
    const DocumentAnalysis& a = document_of(params).analysis;
    const json& p = params.at("position");
    const int line = p.at("line"), character = p.at("character");
    // Names go before keywords. A name that has no definition ends the request with null and is
    // not looked up as a keyword.
    if (const NameUse* use = name_use_at(a, line, character)) {
        const Definition* def = definition_of(a, *use);
        if (!def) return nullptr;
        const std::string text = "```lyn-basic\n" + def->detail + "\n```\n" + std::string(definition_word(def->kind)) +
                                 ", line " + std::to_string(def->first_line + 1);
        return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", range(use->span)}};
    }
    const LanguageKeyword* k = find_language_keyword(word_at(a, line, character));
    if (!k) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", describe_keyword(*k)}}}};
}

json LanguageServer::completion(const json& params) {
    const DocumentAnalysis& a = document_of(params).analysis;
    json items = json::array();
    // The position is not looked at: the client gets the whole list and narrows it down by what is
    // typed, which is why it is marked as complete.
    for (const LanguageKeyword& k : language_keywords())
        items.push_back({{"label", k.word},
                         {"kind", k.kind == KeywordKind::Statement ? kCompletionKeyword : kCompletionFunction},
                         {"detail", keyword_kind_text(k.kind)}});
    for (const std::string& name : a.names) items.push_back({{"label", name}, {"kind", kCompletionVariable}});
    return {{"isIncomplete", false}, {"items", items}};
}

int serve_language_protocol(std::FILE* in, std::FILE* out) {
    LanguageServer server([out](const json& message) {
        // Invalid UTF-8 is replaced on output; the library's default would throw from inside the
        // send callback.
        write_message(out, message.dump(-1, ' ', false, json::error_handler_t::replace));
    });
    while (!server.exit_requested()) {
        std::optional<std::string> body = read_message(in);
        // Input that ends without an exit request still gives a status by the same rule: 0 only if
        // shutdown came first.
        if (!body) break;
        server.handle_body(*body);
    }
    return server.exit_status();
}

}  // namespace lyn::lsp
