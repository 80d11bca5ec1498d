// The language server as editors see it: a scripted client talks to `lyn --lsp` and
// compares its answers with what `lyn --check` and `lyn --list` say of the same file;
// the finer points (positions in the document's own text, ranges, errors) in process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lsp/language_server.h"

namespace {

namespace fs = std::filesystem;
using lyn::lsp::json;

// Binary mode keeps carriage returns and control bytes as they are. A file that can't be opened
// gives an empty string rather than an error, so a caller sees it only as a failed comparison.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The length counts the bytes of the dumped body, not its characters, and leaves out the header
// and the blank line: the body {} becomes "Content-Length: 2", two line ends, {}.
std::string frame(const json& message) {
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Undoes frame() for a whole output. It takes the number after the first colon, so the length must
// be the first header. For "Content-Length: 2" and the body {}, head is 17, the body starts at 21,
// and 23 bytes are removed before the next round. Bytes at the end without a blank line end the
// loop; a body that is no JSON throws and fails the test.
std::vector<json> unframe(std::string_view out) {
    std::vector<json> messages;
    while (!out.empty()) {
        const size_t head = out.find("\r\n\r\n");
        if (head == std::string_view::npos) break;
        const size_t length = std::stoul(std::string(out.substr(out.find(':') + 1, head)));
        messages.push_back(json::parse(out.substr(head + 4, length)));
        out.remove_prefix(head + 4 + length);
    }
    return messages;
}

// The id comes back in the answer, and the tests use it to tell an answer from the notifications
// sent in between.
json request(int id, const std::string& method, json params) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// Without an id the message asks for no answer.
json notification(const std::string& method, json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// All requests name this one document. No test writes a file there: its text reaches the server
// only through didOpen and didChange.
const char* kUri = "file:///work/PROG.LST";

json doc() { return {{"uri", kUri}}; }

json open_document(const std::string& text) {
    return notification(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", kUri}, {"languageId", "lyn-basic"}, {"version", 1}, {"text", text}}}});
}

json change_document(int version, const std::string& text) {
    // A change without a range replaces the whole text. json::array makes the outer braces a list,
    // with the {"text": ...} object as its one element.
    return notification("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", version}}},
                                                   {"contentChanges", json::array({{{"text", text}}})}});
}

// A status of -1 stands for a process that did not exit by itself, for example one ended by a
// signal, so it can't be mistaken for an exit code.
struct Outcome {
    int status = -1;
    std::string out;
};

// Runs the binary through the shell, with input and output in files, and returns once it has
// ended. The arguments go into the command unquoted, so a caller must quote paths itself. The
// folder is named after the process id and removed at the end, so calls within one process must
// follow one another.
Outcome run_lyn(const std::string& arguments, const std::string& input) {
    const fs::path dir = fs::temp_directory_path() / ("lyn_lsp_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    write_file(dir / "in", input);
    const std::string command = std::string("'") + LYN_BINARY + "' " + arguments + " <'" + (dir / "in").string() +
                                "' >'" + (dir / "out").string() + "' 2>&1";
    // Error output lands in the same file as standard output, so a stray message there would upset
    // unframe() and the comparisons of listings.
    const int raw = std::system(command.c_str());
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "out")};
    fs::remove_all(dir);
    return r;
}

// `lyn --check` and `lyn --list` of a listing, for comparison.
Outcome tool(const std::string& mode, const std::string& listing) {
    // The ending .LST is needed below, where the reports are cut after it. It also keeps this name
    // apart from the folder that run_lyn() makes and removes under the same stem.
    const fs::path file = fs::temp_directory_path() / ("lyn_lsp_" + std::to_string(::getpid()) + ".LST");
    write_file(file, listing);
    Outcome r = run_lyn(mode + " '" + file.string() + "'", "");
    fs::remove(file);
    // The reports name the file; compare from the line number on.
    std::string cleaned;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Five is the length of ".LST:", so a report ending in "x.LST:6: Syntax Error" becomes "6:
        // Syntax Error", the form as_check_report() builds.
        if (mode == "--check") line = line.substr(line.find(".LST:") + 5);
        cleaned += line + "\n";
    }
    r.out = cleaned;
    return r;
}

// The diagnostics as --check writes them: "LINE: message", the first only.
std::string as_check_report(const json& diagnostics) {
    // No diagnostics give an empty string, as a listing without errors is expected to. Lines count
    // from 0 in the protocol and from 1 in the report, hence the + 1 below.
    if (diagnostics.empty()) return "";
    const json& d = diagnostics[0];
    return std::to_string(d["range"]["start"]["line"].get<int>() + 1) + ": " + d["message"].get<std::string>() + "\n";
}

// Applies whole-line edits as an editor would.
std::string apply_line_edits(const std::string& text, const json& edits) {
    // Only the start line of an edit is used, and its text replaces that line whole. The number of
    // lines never changes, so the order of the edits doesn't matter; an edit beyond the last line
    // throws.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (const json& e : edits) lines.at(e["range"]["start"]["line"].get<size_t>()) = e["newText"].get<std::string>();
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The loop and the procedure are closed; what is refused is the sixth line, whose + has no right
// operand.
const std::string kBroken =
    "procedure greet(n$)\n"
    "print \"Hello, \";n$\n"
    "return\n"
    "for i%=1 to 3\n"
    "greet(\"world\")\n"
    "  print 1+\n"
    "next i%\n";

const std::string kFixed =
    "procedure greet(n$)\n"
    "print \"Hello, \";n$\n"
    "return\n"
    "function twice(x)\n"
    "return x*2\n"
    "endfunc\n"
    "deffn half(x)=x/2\n"
    "for i%=1 to 3\n"
    "greet(\"world\")\n"
    "  print @twice(i%)\n"
    "start:\n"
    "if i%>9\n"
    "goto start\n"
    "endif\n"
    "next i%\n";

TEST(LanguageServerProcess, ScriptedClientSeesWhatCheckAndListSee) {
    const std::string structure_error = "for i%=1 to 3\nprint i%\n";
    // The client writes everything in advance, so the order of the frames is the script: both
    // requests follow the third text and are answered for kFixed, and shutdown before exit is what
    // makes the status 0.
    std::string input =
        frame(request(1, "initialize", json::object())) + frame(notification("initialized", json::object())) +
        frame(open_document(kBroken)) + frame(change_document(2, structure_error)) + frame(change_document(3, kFixed)) +
        frame(request(2, "textDocument/formatting", {{"textDocument", doc()}, {"options", json::object()}})) +
        frame(request(3, "textDocument/documentSymbol", {{"textDocument", doc()}})) +
        frame(request(4, "shutdown", nullptr)) + frame(notification("exit", nullptr));
    const Outcome server = run_lyn("--lsp", input);
    EXPECT_EQ(server.status, 0);
    const std::vector<json> messages = unframe(server.out);
    std::vector<json> diagnostics;
    json formatting, symbols;
    for (const json& m : messages) {
        // Answers have no method, so value() supplies an empty one for them instead of failing.
        if (m.value("method", "") == "textDocument/publishDiagnostics") diagnostics.push_back(m["params"]);
        if (m.contains("id") && m["id"] == 1) {
            EXPECT_TRUE(m["result"]["capabilities"]["documentFormattingProvider"]);
        }
        if (m.contains("id") && m["id"] == 2) formatting = m["result"];
        if (m.contains("id") && m["id"] == 3) symbols = m["result"];
    }
    // One publication for the open and one for each of the two changes. The checks below index
    // into the list, so a wrong count must stop the test here.
    ASSERT_EQ(diagnostics.size(), 3u);

    // Open, a change with a structure error, a change that mends it: as --check says each time.
    EXPECT_EQ(as_check_report(diagnostics[0]["diagnostics"]), tool("--check", kBroken).out);
    EXPECT_EQ(diagnostics[0]["version"], 1);
    EXPECT_EQ(as_check_report(diagnostics[1]["diagnostics"]), tool("--check", structure_error).out);
    EXPECT_EQ(diagnostics[1]["diagnostics"][0]["message"], "FOR - NEXT");
    EXPECT_EQ(as_check_report(diagnostics[2]["diagnostics"]), "");
    EXPECT_EQ(tool("--check", kFixed).status, 0);

    // Formatting gives the listing the editor would write.
    EXPECT_EQ(apply_line_edits(kFixed, formatting), tool("--list", kFixed).out);

    std::vector<std::string> names;
    for (const json& s : symbols)
        names.push_back(s["name"].get<std::string>() + "@" +
                        std::to_string(s["selectionRange"]["start"]["line"].get<int>()));
    EXPECT_EQ(names, (std::vector<std::string>{"greet@0", "twice@3", "half@6", "start@10"}));
}

TEST(LanguageServerProcess, ExitWithoutShutdownAndBrokenFrames) {
    // The first frame is only a header block without a body. The second has its header name in
    // lower case, which must be accepted, and five bytes that are no JSON, which bring the one
    // parse error. The server must read on after both to reach exit, and exit without shutdown
    // gives status 1.
    const std::string input = std::string("Content-Type: x\r\n\r\n") +  // no length: skipped
                              "content-length: 5\r\n\r\n{oops" + frame(notification("exit", nullptr));
    const Outcome server = run_lyn("--lsp", input);
    EXPECT_EQ(server.status, 1);
    const std::vector<json> messages = unframe(server.out);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["error"]["code"], -32700);
}

// ---- in process ----

class Server : public ::testing::Test {
protected:
    // Declared before the server, whose callback writes into it, so that it is constructed first
    // and destroyed last.
    std::vector<json> sent;
    lyn::lsp::LanguageServer server{[this](const json& m) { sent.push_back(m); }};

    // Clearing first leaves only what this request brings, so one fixed id is enough. The answer
    // must have been sent by the time handle() returns; notifications are passed over, and null
    // means that no answer came.
    json call(const std::string& method, json params) {
        sent.clear();
        server.handle(request(7, method, std::move(params)));
        for (const json& m : sent)
            if (m.contains("id")) return m;
        return nullptr;
    }
    // The diagnostics must be the first message after the open. Tests call this repeatedly on one
    // server, so opening the same document again has to replace its text.
    json diagnostics_for(const std::string& text) {
        sent.clear();
        server.handle(open_document(text));
        return sent.at(0)["params"]["diagnostics"];
    }
    json at(int line, int character) {
        return {{"textDocument", doc()}, {"position", {{"line", line}, {"character", character}}}};
    }
};

TEST_F(Server, SyntaxErrorsOfEveryRefusedLineAtTheirColumnsInTheDocumentsOwnText) {
    // A tab and a character of two UTF-16 units before the error (at the "2"): the column
    // counts the document's own characters, not the expanded line's.
    const json d = diagnostics_for("\ta$=\"\xF0\x9F\x98\x80\"+\"b\" 2\nPRINT 1\nPRINT 1+\nFOR i=1 TO 2\n");
    ASSERT_EQ(d.size(), 2u);  // the open FOR is not reported while lines are refused
    EXPECT_EQ(d[0]["message"], "Syntax Error");
    // Tab 0, a$= 1 to 3, quote 4, the wide character 5 and 6, quote 7, plus 8, "b" 9 to 11, space
    // 12: the 2 stands at 13.
    EXPECT_EQ(d[0]["range"]["start"], json({{"line", 0}, {"character", 13}}));
    // PRINT 1+ has eight characters, so column 8 is the end of the line, where the operand is
    // missing.
    EXPECT_EQ(d[1]["range"]["start"], json({{"line", 2}, {"character", 8}}));
}

TEST_F(Server, StructureErrorsAndTheirLines) {
    // Every line here is valid by itself, since a refused line would hide the structure error. The
    // expected line counts from 0: the stray ENDIF, the second of the two heads, and the FOR that
    // stays open rather than the end of the text.
    struct Case {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"PRINT 1\nENDIF\n", 1, "IF - ENDIF"},
        {"PROCEDURE a\nRETURN\nPROCEDURE a\nRETURN\n", 2, "Redefinition"},
        {"PRINT 0\nFOR i=1 TO 2\n", 1, "FOR - NEXT"},
    };
    for (const Case& c : cases) {
        const json d = diagnostics_for(c.text);
        ASSERT_EQ(d.size(), 1u) << c.text;
        EXPECT_EQ(d[0]["range"]["start"]["line"], c.line) << c.text;
        EXPECT_EQ(d[0]["message"], c.message) << c.text;
    }
    // An empty text must still be answered with an empty list; with no message at all,
    // diagnostics_for() would throw.
    EXPECT_TRUE(diagnostics_for("").empty());
}

TEST_F(Server, RangeFormattingTouchesOnlyItsLinesAndKeepsRefusedOnes) {
    server.handle(open_document("if 1\nprint 2\nprint 2+\nendif\n"));
    json whole = call("textDocument/formatting", {{"textDocument", doc()}})["result"];
    ASSERT_EQ(whole.size(), 3u);  // the refused line stays as typed
    EXPECT_EQ(whole[1]["newText"], "  PRINT 2");
    json part = call(
        "textDocument/rangeFormatting",
        {{"textDocument", doc()},
         {"range", {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 3}, {"character", 0}}}}}})["result"];
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0]["range"]["start"]["line"], 1);
}

TEST_F(Server, DefinitionsAndReferencesInUnformattedText) {
    server.handle(
        open_document("  PROCEDURE  Show(a)\nprint a\nreturn\nshow(1) : x=1\ngosub   show(2)\nloop1:\ngoto loop1\n"));
    // From a call to its head, in the document's own columns.
    json def = call("textDocument/definition", at(4, 10))["result"];
    // Two spaces, the nine letters of PROCEDURE and two more spaces put Show at column 13. The
    // call writes it in lower case, so names must match whatever their case.
    EXPECT_EQ(def["range"]["start"], json({{"line", 0}, {"character", 13}}));
    json refs = call("textDocument/references", at(0, 14))["result"];
    std::vector<int> lines;
    for (const json& r : refs) lines.push_back(r["range"]["start"]["line"]);
    // Line 3 is refused (a call is the whole line), so it holds no reference.
    EXPECT_EQ(lines, (std::vector<int>{0, 4}));
    json without = call("textDocument/references", {{"textDocument", doc()},
                                                    {"position", {{"line", 6}, {"character", 6}}},
                                                    {"context", {{"includeDeclaration", false}}}})["result"];
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0]["range"]["start"], json({{"line", 6}, {"character", 5}}));
    // The position is on the keyword print, which has no definition in the text.
    EXPECT_TRUE(call("textDocument/definition", at(1, 0))["result"].is_null());
}

TEST_F(Server, HoverAndCompletion) {
    server.handle(open_document("PROCEDURE draw_it\nRETURN\nprint left$(\"ab\",1)\ndraw_it\ncounter%=1\n"));
    const std::string keyword = call("textDocument/hover", at(2, 8))["result"]["contents"]["value"];
    EXPECT_NE(keyword.find("LEFT$"), std::string::npos);
    EXPECT_NE(keyword.find("string function"), std::string::npos);
    const std::string procedure = call("textDocument/hover", at(3, 2))["result"]["contents"]["value"];
    EXPECT_NE(procedure.find("PROCEDURE draw_it"), std::string::npos);
    // The last line has ten characters, so column 12 lies beyond its end.
    EXPECT_TRUE(call("textDocument/hover", at(4, 12))["result"].is_null());

    std::vector<std::string> labels;
    // Kept in a variable because the loop below runs over a part of it; looping straight over the
    // result of call() would leave a reference into a destroyed temporary.
    const json completion = call("textDocument/completion", at(0, 0));
    for (const json& item : completion["result"]["items"]) labels.push_back(item["label"]);
    for (const char* wanted : {"PRINT", "PROCEDURE", "LEFT$", "SIN", "draw_it", "counter%"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), wanted), labels.end()) << wanted;
}

// Whatever a client sends as text, the server answers and stays up.
TEST_F(Server, DamagedTextsGetAnswers) {
    // The first text needs its explicit length, as a plain literal would end at the first zero
    // byte. The 12 takes in the literal's closing zero as well.
    const std::string texts[] = {
        std::string("PRINT 1\0\0x\n", 12),  // a zero byte is refused
        "\xff\xfe\xc3(PRINT \"\xe2\x82\n",  // no UTF-8
        std::string(300, 'x') + "=1\n",     // longer than a line may be
        "PRINT 1\n\x1a\nPRINT (\n",         // the end-of-text mark ends the program
        "\r\r\n\n\t\n",
        "PROCEDURE\nFUNCTION\nDEFFN\n:\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        const json d = diagnostics_for(text);
        for (const json& p : d) EXPECT_FALSE(p["message"].get<std::string>().empty());
        EXPECT_TRUE(call("textDocument/formatting", {{"textDocument", doc()}})["result"].is_array());
        EXPECT_TRUE(call("textDocument/documentSymbol", {{"textDocument", doc()}})["result"].is_array());
        // A null result is fine here; what counts is that the answer has a result and not an
        // error.
        EXPECT_TRUE(call("textDocument/hover", at(0, 3)).contains("result"));
    }
    // After the end-of-text mark nothing is checked or formatted.
    diagnostics_for("PRINT 1\n\x1a\nPRINT (\n");
    // PRINT 1 is already in its final form, so any edit would have to come from behind the mark.
    EXPECT_TRUE(call("textDocument/formatting", {{"textDocument", doc()}})["result"].empty());
}

TEST_F(Server, ProtocolErrors) {
    // Must come before the open below, since it needs a document the server doesn't know.
    EXPECT_EQ(call("textDocument/formatting", {{"textDocument", doc()}})["error"]["code"], -32602);  // not open
    EXPECT_EQ(call("no/such", json::object())["error"]["code"], -32601);
    server.handle(open_document("PRINT 1\n"));
    EXPECT_EQ(call("textDocument/hover", {{"textDocument", doc()}})["error"]["code"], -32602);  // no position
    sent.clear();
    server.handle(notification("no/such", json::object()));  // notifications are never answered
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(call("shutdown", nullptr)["result"].is_null());
    // The document is still open, so the refusal comes from the shutdown alone, and with another
    // code than at the start.
    EXPECT_EQ(call("textDocument/formatting", {{"textDocument", doc()}})["error"]["code"], -32600);
    server.handle(notification("exit", nullptr));
    EXPECT_TRUE(server.exit_requested());
    EXPECT_EQ(server.exit_status(), 0);
}

}  // namespace

namespace {

// The extension ships the grammar; it must be what the keyword tables make today.
TEST(TextMateGrammar, ShippedGrammarIsTheOneTheTablesMake) {
    const Outcome made = run_lyn("--grammar", "");
    ASSERT_EQ(made.status, 0);
    // Compared byte for byte. EXPECT_TRUE on the comparison keeps a failure down to the hint,
    // where EXPECT_EQ would print both grammars in full.
    EXPECT_TRUE(made.out == read_file(fs::path(LYN_SOURCE_DIR) / "editors/vscode/syntaxes/lyn-basic.tmLanguage.json"))
        << "run: build/lyn --grammar > editors/vscode/syntaxes/lyn-basic.tmLanguage.json";
    const json grammar = json::parse(made.out);
    std::string all;
    // Every top-level pattern must carry a match string of its own, or this fails. The bars around
    // a word in the list below show that it is an alternative of its own and not part of a longer
    // word; in INP\| the bar is escaped and belongs to the word.
    for (const json& p : grammar["patterns"]) all += p["match"].get<std::string>() + "\n";
    // A word of each table, with the escaping the regular expressions need.
    for (const char* word : {"|PRINT|", "|ENDIF|", "LEFT\\$", "|BYTE|", "|SIN|", "INP\\|"})
        EXPECT_NE(all.find(word), std::string::npos) << word;
}

}  // namespace
