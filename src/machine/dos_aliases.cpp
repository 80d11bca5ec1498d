// The DOS names of a host directory's entries. A host name that is a valid 8.3
// name is seen in upper case; any other gets an alias of its first six name
// characters, a tilde and a number, and the first three characters of its last
// extension (my_program.lyn is MY_PRO~1.LYN). Aliases are numbered in the order
// of the host names when a directory is first seen; after that a name keeps its
// alias for the whole session and a number once given is never given to another
// name, so files coming and going beside it (a shared /tmp) never move an alias
// onto another file.
#include <dirent.h>

#include <algorithm>
#include <map>
#include <set>

#include "machine/dos_file_state.h"

namespace lyn::machine {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool alias_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Upper case, blanks and dots dropped, every other character a DOS name cannot
// hold (and each UTF-8 sequence) as one underscore.
std::string alias_part(std::string_view text, size_t limit) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
        const auto c = static_cast<unsigned char>(upper(text[i]));
        if (c == ' ' || c == '.') continue;
        if (c >= 0x80) {
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
            out.push_back('_');
        } else {
            out.push_back(alias_char(c) ? static_cast<char>(c) : '_');
        }
    }
    return out;
}

// The aliases given so far in one directory.
struct AliasTable {
    std::map<std::string, std::string> by_host;
    std::set<std::string> given;
};

AliasTable& alias_table(const std::string& dir) {
    static std::map<std::string, AliasTable> tables;
    return tables[dir];
}

}  // namespace

std::vector<DirectoryName> directory_names(const std::string& dir) {
    std::vector<DirectoryName> names;
    std::vector<std::string> long_names;
    std::set<std::string> taken;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    std::string upper_name, normal;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        // Names that begin with a dot are hidden on the host; DOS does not see them.
        if (n.empty() || n[0] == '.') continue;
        upper_name.assign(n);
        for (char& c : upper_name) c = upper(c);
        if (normalise_component(upper_name, false, normal) && normal == upper_name) {
            names.push_back({std::string(n), upper_name});
            taken.insert(upper_name);
        } else {
            long_names.emplace_back(n);
        }
    }
    ::closedir(d);
    std::sort(long_names.begin(), long_names.end());
    AliasTable& table = alias_table(dir);
    for (const std::string& host : long_names) {
        if (auto kept = table.by_host.find(host); kept != table.by_host.end() && taken.insert(kept->second).second) {
            names.push_back({host, kept->second});
            continue;
        }
        const size_t dot = host.rfind('.');
        std::string base = alias_part(std::string_view(host).substr(0, dot), 8);
        const std::string ext =
            dot == std::string::npos ? std::string() : alias_part(std::string_view(host).substr(dot + 1), 3);
        if (base.empty()) base = "_";
        for (int n = 1; n < 1000000; ++n) {
            const std::string tail = "~" + std::to_string(n);
            std::string alias = base.substr(0, 8 - tail.size()) + tail;
            if (!ext.empty()) alias += "." + ext;
            if (!table.given.contains(alias) && taken.insert(alias).second) {
                names.push_back({host, alias});
                table.by_host[host] = alias;
                table.given.insert(alias);
                break;
            }
        }
    }
    return names;
}

std::string alias_in(const std::string& dir, std::string_view dos_name) {
    if (dos_name.find('~') == std::string_view::npos) return {};
    for (const auto& name : directory_names(dir))
        if (name.dos == dos_name) return name.host;
    return {};
}

}  // namespace lyn::machine
