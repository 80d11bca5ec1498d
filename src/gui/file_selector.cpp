// The text-mode file selector: reading directories, the dialog's elements,
// its keys and mouse clicks.
#include "gui/file_selector.h"

#include <algorithm>
#include <array>
#include <vector>

#include "gui/dialog_cells.h"
#include "gui/dialog_input.h"
#include "gui/text_screen.h"
#include "machine/dos.h"
#include "machine/machine.h"

namespace lyn::gui {

namespace {

using machine::Dos;
namespace dos_attr = machine::dos_attr;

// Runs a modal dialog on text cells in which the user picks a directory and an 8.3 file name.
// file_select() first gets a DOS block for the disk transfer address (DTA), then start() turns the
// search string into drive, directory and mask, and run() repeats draw, wait and handle until a
// handler returns non-zero. The handlers change state and leave the screen to the next draw().
// Keys and clicks meet in activate(), which acts on one element number. The chosen drive and
// directory live in the Selector; DOS's own current ones are read, not changed.
constexpr int kWidth = 41, kHeight = 22;
constexpr int kVisible = 10;
constexpr int kNameField = 12;  // "NAME    .EXT"
// Index of the fixed dot: 0 to 7 hold the base name and 9 to 11 the extension. The editing code
// steps over this position, so typing does not overwrite the dot.
constexpr int kDot = 8;
constexpr int kMaskMax = 15;
// 500 entries of 16 bytes take 8000 bytes and the DTA 128, so 8128 / 16 gives exactly 508
// paragraphs. The added 15 rounds up if the sizes stop dividing evenly.
constexpr uint16_t kWorkParagraphs = (kFileSelectMaxEntries * 16 + 128 + 15) / 16;  // entries and a DTA

// clang-format off
struct Element { int col, row, width, height; };
// Positions are relative to the box's top left corner, and the index is the element number that
// m_focus, activate() and on_click() use. A changed order has to be carried into the constants and
// kLabels below.
constexpr std::array<Element, 10> kElements{{
    {0, 0, 41, 22}, {1, 2, 39, 3}, {1, 6, 7, 3}, {8, 6, 7, 3}, {15, 6, 7, 3},
    {23, 6, 17, 3}, {1, 9, 21, 12}, {23, 12, 17, 3}, {23, 15, 17, 3}, {23, 18, 17, 3},
}};
// Tab and the hit test walk from kDrives to kCancel by counting, so these numbers have to stay
// consecutive. Elements 0 and 1, the box and the path, take no focus.
constexpr int kDrives = 2, kRoot = 3, kParent = 4, kMask = 5, kList = 6, kName = 7, kOk = 8, kCancel = 9;
constexpr const char* kLabels[10] = {"", "", "#", "\\", "..", "", "", "", "    Ok", "  Cancel"};
// clang-format on

constexpr char kDirMarker = '\\', kFileMarker = ' ', kDriveMarker = '#';

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The unsigned cast rejects control characters and the blank but lets codes from 0x80 up through;
// as signed values these would compare below a blank. The dot is refused too, so callers that
// accept it test for it themselves.
bool name_char(char c) {
    static constexpr std::string_view kBad = " \"*+,/:;<=>?[\\]|.";
    return static_cast<uint8_t>(c) > ' ' && kBad.find(c) == std::string_view::npos;
}

// The marker is at once the character drawn before the name, the sort key that puts directories
// ahead of files, and what choose_entry() goes by.
struct Entry {
    char marker;
    std::string name;  // a drive: its letter
};

// A DOS block for the work area; the disk transfer address moves there while the dialog is open.
class WorkBuffer {
public:
    explicit WorkBuffer(Dos& dos) : m_dos(dos) {
        // On failure m_segment stays 0, which ok() reports and which makes the destructor leave
        // DOS alone.
        auto r = dos.allocate(kWorkParagraphs);
        if (!r.ok()) return;
        m_segment = r.value;
        m_old_dta = dos.dta();
        // The DTA lies behind the room for the entries, at offset 500 * 16 = 8000. The old address
        // has to be read before this call replaces it.
        dos.set_dta({static_cast<uint16_t>(kFileSelectMaxEntries * 16), m_segment});
    }
    ~WorkBuffer() {
        if (!m_segment) return;
        // The old address goes back before the block is released, so DOS is not left with a DTA in
        // memory it may hand out again.
        m_dos.set_dta(m_old_dta);
        m_dos.release(m_segment);
    }
    // A copy would reset the address and release the same block a second time.
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    bool ok() const { return m_segment != 0; }

private:
    Dos& m_dos;
    uint16_t m_segment = 0;
    machine::FarPtr m_old_dta{};
};

// start() has to come before run(): it brings m_name to its fixed 12 characters, which the editing
// code indexes without checking the length. The context is held by reference and the title as a
// view, so both must outlive the object.
class Selector {
public:
    Selector(const DialogContext& context, std::string_view title)
        : m_context(context), m_dos(context.machine.dos()), m_screen(context), m_title(title) {
        // On 80 columns this gives (80 - 41) / 2 = 19, on 25 rows (25 - 22) / 2 = 1. A smaller
        // screen puts the box at 0 instead of a negative position.
        m_left = m_screen.cols() >= kWidth ? (m_screen.cols() - kWidth) / 2 : 0;
        m_top = std::max(0, (m_screen.rows() - kHeight) / 2);
    }

    void start(std::string_view search, std::string_view proposed) {
        // The cut falls after the last backslash or colon: "C:\PROGS\*.LYN" gives "C:\PROGS\" and
        // "*.LYN", and "C:*.LYN" gives "C:" and "*.LYN". Without either character the whole string
        // is the mask.
        size_t cut = search.find_last_of("\\:");
        std::string_view dir = cut == std::string_view::npos ? std::string_view{} : search.substr(0, cut + 1);
        std::string_view mask = cut == std::string_view::npos ? search : search.substr(cut + 1);
        m_mask.clear();
        for (char c : mask.substr(0, kMaskMax)) m_mask.push_back(upper(c));
        if (m_mask.empty()) m_mask = "*.*";
        m_mask_pos = static_cast<int>(m_mask.size());
        m_drive = m_dos.current_drive();
        // The current directory is loaded first, so that it stands when enter_directory() refuses
        // the one asked for.
        m_dos.current_directory(static_cast<uint8_t>(m_drive + 1), m_dir);  // 1 = A
        if (!dir.empty()) enter_directory(std::string(dir));
        set_name(proposed);
        read_directory();
    }

    // Cancelling fills in the directory as well but leaves the name empty, which is what
    // FileSelection::cancelled() tests. activate() does not confirm an empty name, so the two
    // outcomes cannot be confused.
    bool run(FileSelection& out) {
        DialogCells::Saved saved(m_screen, m_top, m_left, kHeight, kWidth);
        DialogInput input(m_context, true);
        for (;;) {
            draw();
            DialogEvent e = input.next();
            int result = e.kind == DialogEvent::Kind::Click ? on_click(e) : on_key(e);
            if (result == 0) continue;
            if (result > 0) {
                out.directory = directory_path();
                out.name = chosen_name();
            } else {
                out.directory = directory_path();
                out.name.clear();
            }
            return true;
        }
    }

private:
    // ---- state ----

    std::string directory_path() const {
        // At the root m_dir is empty and the result ends in a backslash ("C:\"); deeper down it
        // does not ("C:\PROGS"). Code that appends a name has to add the backslash in the second
        // case alone.
        std::string p(1, static_cast<char>('A' + m_drive));
        p += ":\\";
        return p + m_dir;
    }

    // Resolves a directory through DOS; false (and nothing changes) when it does not exist.
    bool enter_directory(std::string path) {
        // A trailing backslash goes unless it follows the drive: "C:\PROGS\" becomes "C:\PROGS",
        // while "C:\" stays. An empty path or a bare drive then gets a dot, so "C:" becomes "C:.",
        // the current directory of that drive.
        if (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') path.pop_back();
        if (path.empty() || path.back() == ':') path += '.';
        std::string full;
        if (!m_dos.truename(path, full).ok() || full.size() < 3 || full[1] != ':') return false;
        std::string probe = full;
        if (probe.back() != '\\') probe += '\\';
        // Resolving a name does not prove that the directory exists, so a search inside it does.
        // Finding nothing still counts as success, because an empty root directory has no entries
        // at all; other errors refuse the path.
        auto found = m_dos.find_first(probe + "*.*", dos_attr::kDirectory);
        if (!found.ok() && found.error != machine::dos_error::kNoMoreFiles &&
            found.error != machine::dos_error::kFileNotFound)
            return false;
        // The members change only after the checks have passed. "C:\PROGS" gives drive 2 and
        // "PROGS"; "C:\" gives an empty m_dir.
        m_drive = static_cast<uint8_t>(upper(full[0]) - 'A');
        m_dir = full.substr(3);
        return true;
    }

    // Lays a name out in the fixed field: "LYN.EXE" becomes "LYN     .EXE". The split is at the
    // first dot, and what exceeds 8 or 3 characters is dropped. A non-empty name counts as
    // proposed, also when it comes from the list, so the next typed character replaces it.
    void set_name(std::string_view name) {
        m_name.assign(kNameField, ' ');
        m_name[kDot] = '.';
        size_t dot = name.find('.');
        std::string_view base = name.substr(0, dot), ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
        for (size_t i = 0; i < base.size() && i < 8; ++i) m_name[i] = upper(base[i]);
        for (size_t i = 0; i < ext.size() && i < 3; ++i) m_name[kDot + 1 + i] = upper(ext[i]);
        m_name_pos = 0;
        m_name_proposed = !name.empty();
    }

    std::string chosen_name() const {
        std::string n;
        for (char c : m_name)
            if (c != ' ') n.push_back(c);
        // With the blanks gone, a name without extension ends in the field's dot: "LYN." becomes
        // "LYN". An untouched empty field is a lone dot and becomes an empty string.
        if (!n.empty() && n.back() == '.') n.pop_back();
        return n;
    }

    // Searches twice, since the mask applies to files but not to subdirectories. Both passes share
    // the limit of 500 entries, and as directories go first, it is files that are left out when
    // the limit is reached.
    void read_directory() {
        m_entries.clear();
        std::string base = directory_path();
        if (base.back() != '\\') base += '\\';
        auto add = [&](bool directories) {
            auto r = m_dos.find_first(base + (directories ? std::string("*.*") : m_mask),
                                      directories ? dos_attr::kDirectory : 0);
            for (; r.ok() && static_cast<int>(m_entries.size()) < kFileSelectMaxEntries; r = m_dos.find_next()) {
                machine::DosFindEntry e = m_dos.found_entry();
                bool is_dir = e.attributes & dos_attr::kDirectory;
                // A DOS search with the directory attribute returns ordinary files as well, so the
                // first pass has to drop them. "." and ".." are left out because the parent has
                // its own button.
                if (is_dir != directories || e.name == "." || e.name == "..") continue;
                m_entries.push_back({directories ? kDirMarker : kFileMarker, e.name});
            }
        };
        add(true);
        add(false);
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            // Markers sort in descending order: the backslash (0x5C) comes before the blank
            // (0x20), which puts directories above files. Names ascend within each group.
            if (a.marker != b.marker) return static_cast<uint8_t>(a.marker) > static_cast<uint8_t>(b.marker);
            return a.name < b.name;
        });
        m_top_entry = m_selected = 0;
    }

    // Puts drives into the same list that otherwise holds directory entries. Drive and directory
    // stay as they are until choose_entry() takes one, and the focus moves to the list so that
    // Enter does that.
    void list_drives() {
        m_entries.clear();
        for (uint8_t d = 0; d < 26; ++d)
            if (m_dos.drive_present(d)) m_entries.push_back({kDriveMarker, std::string(1, static_cast<char>('A' + d))});
        m_top_entry = m_selected = 0;
        m_focus = kList;
    }

    void select(int index) {
        if (m_entries.empty()) return;
        // Out-of-range targets are allowed, so callers pass m_selected plus or minus a step or a
        // page unchecked. The list then scrolls just far enough: with top entry 0, moving from 9
        // to 10 makes the top 10 - 10 + 1 = 1.
        m_selected = std::clamp(index, 0, static_cast<int>(m_entries.size()) - 1);
        if (m_selected < m_top_entry) m_top_entry = m_selected;
        if (m_selected >= m_top_entry + kVisible) m_top_entry = m_selected - kVisible + 1;
    }

    void choose_entry() {
        if (m_entries.empty()) return;
        // This refers into m_entries, which read_directory() clears, so the entry must not be used
        // after that call.
        const Entry& e = m_entries[static_cast<size_t>(m_selected)];
        if (e.marker == kFileMarker) {
            set_name(e.name);
        } else if (e.marker == kDirMarker) {
            if (enter_directory(directory_path() + (m_dir.empty() ? "" : "\\") + e.name)) read_directory();
        } else {
            auto drive = static_cast<uint8_t>(e.name[0] - 'A');
            std::string dir;
            // A drive that cannot answer keeps the list of drives.
            if (m_dos.current_directory(static_cast<uint8_t>(drive + 1), dir).ok()) {
                m_drive = drive;
                m_dir = dir;
                read_directory();
            }
        }
    }

    // Cuts the last component: "PROGS\LYN" becomes "PROGS", and "PROGS" becomes empty, the root.
    // At the root the directory is simply read again.
    void go_parent() {
        size_t cut = m_dir.find_last_of('\\');
        m_dir = cut == std::string::npos ? std::string{} : m_dir.substr(0, cut);
        read_directory();
    }

    // ---- events: 1 confirmed, -1 cancelled, 0 go on ----

    int activate(int element) {
        switch (element) {
            case kDrives: list_drives(); break;
            case kRoot:
                m_dir.clear();
                read_directory();
                break;
            case kParent: go_parent(); break;
            // An edited mask is applied here, on Enter, rather than at each keystroke.
            case kMask:
                if (m_mask.empty()) m_mask = "*.*";
                read_directory();
                break;
            case kList: choose_entry(); break;
            // Enter in the name field acts like Ok. While the field is empty both return 0 and the
            // dialog stays open.
            case kName:
            case kOk: return chosen_name().empty() ? 0 : 1;
            case kCancel: return -1;
            default: break;
        }
        return 0;
    }

    int on_key(const DialogEvent& e) {
        const uint16_t k = e.key;
        const uint8_t a = e.ascii();
        // A key holds the scan code in its high byte and the character in its low byte. Tab and
        // Shift-Tab come before the test for character 0, because on_extended() would ignore
        // Shift-Tab.
        if (k == 0x0F09) {
            m_focus = m_focus == kCancel ? kDrives : m_focus + 1;
            return 0;
        }
        if (k == 0x0F00) {
            m_focus = m_focus == kDrives ? kCancel : m_focus - 1;
            return 0;
        }
        if (a == key::kEsc) return -1;
        if (a == key::kEnter) return activate(m_focus);
        if (a == 0) return on_extended(e.scan());
        // In the mask Backspace removes one character. Elsewhere it empties the whole name, reads
        // the directory again, which also ends a list of drives, and moves to the name field.
        if (e.scan() == key::kScanBackspace && a == key::kBackspace) {
            if (m_focus == kMask) {
                if (m_mask_pos > 0) m_mask.erase(static_cast<size_t>(--m_mask_pos), 1);
                return 0;
            }
            set_name("");
            read_directory();
            m_focus = kName;
            return 0;
        }
        if (a < ' ') return 0;
        char c = upper(static_cast<char>(a));
        // Characters a name cannot hold stay shortcuts in the name field; blanks in the mask.
        if (m_focus == kName && (name_char(c) || c == '.')) {
            type_name(c);
            return 0;
        }
        if (m_focus == kMask && c != ' ') {
            // A full mask swallows the character, so it does not fall through and act as a
            // shortcut.
            if (static_cast<int>(m_mask.size()) < kMaskMax) m_mask.insert(static_cast<size_t>(m_mask_pos++), 1, c);
            return 0;
        }
        switch (c) {
            case ' ': m_focus = kList; break;
            case '#': list_drives(); break;
            case '*':
                m_focus = kMask;
                m_mask_pos = static_cast<int>(m_mask.size());
                break;
            case '.': go_parent(); break;
            case '/':
            case '\\':
                m_dir.clear();
                read_directory();
                break;
            case 'A':
            case 'C': return -1;
            case 'F':
            case 'N': m_focus = kName; break;
            case 'O': return activate(kOk);
            default: break;
        }
        return 0;
    }

    int on_extended(uint8_t scan) {
        int page = kVisible;
        switch (scan) {
            case key::kScanHome: select(0); break;
            case key::kScanUp: select(m_selected - 1); break;
            case key::kScanPgUp: select(m_selected - page); break;
            case key::kScanEnd: select(static_cast<int>(m_entries.size()) - 1); break;
            case key::kScanDown: select(m_selected + 1); break;
            case key::kScanPgDn: select(m_selected + page); break;
            case key::kScanLeft: move_in_field(-1); return 0;
            case key::kScanRight: move_in_field(1); return 0;
            case key::kScanDel: delete_in_field(); return 0;
            // Alt with the shortcut letters works in the text fields too.
            case 0x18: return activate(kOk);  // Alt-O
            case 0x1E:
            case 0x2E: return -1;  // Alt-A, Alt-C
            case 0x21:
            case 0x31: m_focus = kName; return 0;  // Alt-F, Alt-N
            default: return 0;
        }
        // Reached by the list movement keys alone, the other cases having returned. An arrow or
        // page key thus moves the list and gives it the focus even from a text field.
        m_focus = kList;
        return 0;
    }

    void type_name(char c) {
        // A name typed over the proposed one replaces it whole, extension included.
        if (m_name_proposed && c != '.' && name_char(c)) set_name("");
        // Typing a dot first keeps the proposed base name and goes to the extension, since the
        // replacement above leaves dots out.
        m_name_proposed = false;
        if (c == '.') {
            m_name_pos = kDot + 1;
            return;
        }
        if (!name_char(c) || m_name_pos >= kNameField) return;
        m_name[static_cast<size_t>(m_name_pos++)] = c;
        // After the eighth character the position goes from 8 to 9, past the dot, so further
        // typing fills the extension. At 12 the field is full and more characters are ignored.
        if (m_name_pos == kDot) ++m_name_pos;
    }

    void move_in_field(int step) {
        if (m_focus == kMask) {
            m_mask_pos = std::clamp(m_mask_pos + step, 0, static_cast<int>(m_mask.size()));
        } else if (m_focus == kName) {
            m_name_proposed = false;  // the user edits the proposal in place
            m_name_pos = std::clamp(m_name_pos + step, 0, kNameField - 1);
            // Steps over the dot in the direction of travel: from 7 to 9 going right, from 9 to 7
            // going left. This relies on a step of 1 or -1.
            if (m_name_pos == kDot) m_name_pos += step;
        }
    }

    void delete_in_field() {
        if (m_focus == kMask) {
            if (m_mask_pos < static_cast<int>(m_mask.size())) m_mask.erase(static_cast<size_t>(m_mask_pos), 1);
        } else if (m_focus == kName && m_name_pos != kDot && m_name_pos < kNameField) {
            m_name_proposed = false;
            // The rest of the name (or of the extension) moves left.
            int end = m_name_pos < kDot ? kDot : kNameField;
            // Base name and extension close up separately, so the dot keeps its place: deleting
            // the first character of "LYNX    .TXT" gives "YNX     .TXT".
            for (int i = m_name_pos; i + 1 < end; ++i)
                m_name[static_cast<size_t>(i)] = m_name[static_cast<size_t>(i + 1)];
            m_name[static_cast<size_t>(end - 1)] = ' ';
        }
    }

    int on_click(const DialogEvent& e) {
        if (e.button != 0) return 0;
        int col = 0, row = 0;
        m_screen.cell_of(e, row, col);
        col -= m_left, row -= m_top;
        // The elements tested here do not overlap, so the first hit is the right one. It gets the
        // focus even if the click does nothing else.
        for (int element = kDrives; element <= kCancel; ++element) {
            const Element& el = kElements[static_cast<size_t>(element)];
            if (col < el.col || col >= el.col + el.width || row < el.row || row >= el.row + el.height) continue;
            m_focus = element;
            if (element == kList) return click_list(col, row);
            // Text fields are taken out before activate(), where kName would confirm the dialog
            // and kMask would read the directory.
            if (element == kMask || element == kName) return 0;
            return activate(element);
        }
        return 0;
    }

    int click_list(int col, int row) {
        const Element& el = kElements[kList];
        int first_row = el.row + 1, bar_col = el.col + el.width - 2;
        int line = row - first_row;
        if (line < 0 || line >= kVisible) return 0;
        if (col == bar_col) {
            int n = static_cast<int>(m_entries.size());
            int max_top = std::max(0, n - kVisible);
            if (line == 0)
                m_top_entry = std::max(0, m_top_entry - 1);
            else if (line == kVisible - 1)
                m_top_entry = std::min(max_top, m_top_entry + 1);
            else if (line - 1 < slider_start())
                m_top_entry = std::max(0, m_top_entry - kVisible);
            else if (line - 1 >= slider_start() + slider_length())
                m_top_entry = std::min(max_top, m_top_entry + kVisible);
            // Scrolling with the bar may leave the selection outside the window, so it is pulled
            // to the nearest visible line, then held to the last entry, or to 0 in an empty list.
            m_selected = std::clamp(m_selected, m_top_entry, std::max(m_top_entry, m_top_entry + kVisible - 1));
            m_selected = std::min(m_selected, std::max(0, n - 1));
            return 0;
        }
        int index = m_top_entry + line;
        if (index >= static_cast<int>(m_entries.size())) return 0;
        // One click both selects and chooses: a directory or drive opens at once, and a file goes
        // into the name field.
        m_selected = index;
        return activate(kList);
    }

    // ---- drawing ----

    static constexpr int kTrack = kVisible - 2;
    int slider_length() const {
        int n = static_cast<int>(m_entries.size());
        if (n <= kVisible) return kTrack;
        // The slider takes the visible share of the track: 25 entries give 8 * 10 / 25 = 3 cells.
        // With 500 the division gives 0, so the lower bound keeps one cell.
        return std::clamp(kTrack * kVisible / n, 1, kTrack);
    }
    int slider_start() const {
        int n = static_cast<int>(m_entries.size());
        if (n <= kVisible) return 0;
        // The last top entry puts the slider at the track's end: with 25 entries, top 15 gives 15
        // * (8 - 3) / 15 = 5, cells 5 to 7. The return above also keeps the divisor from being 0
        // at exactly 10 entries.
        return m_top_entry * (kTrack - slider_length()) / (n - kVisible);
    }

    void field(int element, std::string_view content, bool centre = false) {
        const Element& el = kElements[static_cast<size_t>(element)];
        const auto& c = m_context.colours;
        uint8_t frame_attr = element == m_focus ? c.highlight : c.text;
        m_screen.frame(m_top + el.row, m_left + el.col, el.height, el.width, kSingleFrame, frame_attr, true);
        int inner = el.width - 2;
        // Content that is too long loses its beginning, so a deep path still shows the directory
        // it ends in.
        if (static_cast<int>(content.size()) > inner)
            content = content.substr(content.size() - static_cast<size_t>(inner));
        int pad = centre ? (inner - static_cast<int>(content.size())) / 2 : 0;
        m_screen.text(m_top + el.row + 1, m_left + el.col + 1 + pad, content, c.text);
    }

    void draw() {
        const auto& c = m_context.colours;
        m_screen.frame(m_top, m_left, kHeight, kWidth, kDoubleFrame, c.text, true);
        std::string_view title = m_title.substr(0, kWidth - 2);
        m_screen.text(m_top, m_left + (kWidth - static_cast<int>(title.size())) / 2, title, c.text);
        std::string path = directory_path();
        field(1, path);
        for (int element : {kDrives, kRoot, kParent}) field(element, kLabels[element], true);
        field(kMask, m_mask);
        field(kName, m_name);
        field(kOk, kLabels[kOk]);
        field(kCancel, kLabels[kCancel]);
        draw_list();
        // The cursor is shown in the two text fields alone; with the focus elsewhere it is hidden
        // but still placed in the name field.
        m_screen.show_cursor(m_focus == kName || m_focus == kMask);
        const Element& at = kElements[static_cast<size_t>(m_focus == kMask ? kMask : kName)];
        int pos = m_focus == kMask ? m_mask_pos : m_name_pos;
        m_screen.set_cursor(m_top + at.row + 1, m_left + at.col + 1 + pos);
    }

    void draw_list() {
        const auto& c = m_context.colours;
        const Element& el = kElements[kList];
        m_screen.frame(m_top + el.row, m_left + el.col, el.height, el.width, kSingleFrame,
                       m_focus == kList ? c.highlight : c.text, true);
        int bar_col = m_left + el.col + el.width - 2;
        std::string line;
        for (int i = 0; i < kVisible; ++i) {
            int index = m_top_entry + i, row = m_top + el.row + 1 + i;
            if (index >= static_cast<int>(m_entries.size())) break;
            const Entry& e = m_entries[static_cast<size_t>(index)];
            line.assign(1, e.marker);
            line += e.marker == kDriveMarker ? " " + e.name : e.name;
            // Padding to 18 cells fills the space up to the scroll bar, so the selected line is
            // highlighted across its full width.
            line.resize(static_cast<size_t>(el.width - 3), ' ');
            m_screen.text(row, m_left + el.col + 1, line, index == m_selected ? c.highlight : c.text);
        }
        int first = m_top + el.row + 1;
        // The two end cells and the track between them have to match the lines that click_list()
        // tests.
        m_screen.put(first, bar_col, 0x18, c.text);
        m_screen.put(first + kVisible - 1, bar_col, 0x19, c.text);
        for (int i = 0; i < kTrack; ++i) {
            bool slider = i >= slider_start() && i < slider_start() + slider_length();
            m_screen.put(first + 1 + i, bar_col, slider ? 0xDB : 0xB0, c.text);
        }
    }

    const DialogContext& m_context;
    Dos& m_dos;
    DialogCells m_screen;
    std::string_view m_title;
    int m_left = 0, m_top = 0;

    // Counted from 0 = A, as directory_path() needs it; calls that take a DOS drive number get
    // this plus 1.
    uint8_t m_drive = 2;
    std::string m_dir;  // below the root, without a leading backslash
    std::string m_mask;
    int m_mask_pos = 0;
    // 12 characters with the dot at kDot once start() has run; unused positions are blanks, which
    // chosen_name() removes.
    std::string m_name;
    int m_name_pos = 0;
    bool m_name_proposed = false;  // the field holds a name put there, not yet edited
    std::vector<Entry> m_entries;
    int m_top_entry = 0, m_selected = 0;
    int m_focus = kName;
};

}  // namespace

// The root already ends in a backslash, so "C:\" and "A.TXT" give "C:\A.TXT" without a second one.
std::string FileSelection::path() const {
    if (directory.empty() || directory.back() == '\\') return directory + name;
    return directory + "\\" + name;
}

int file_select(const DialogContext& context, std::string_view title, std::string_view search,
                std::string_view proposed_name, FileSelection& out) {
    // Has to be set up before the Selector searches, as DOS writes its find results to the DTA.
    // Being declared first, it is also destroyed last.
    WorkBuffer work(context.machine.dos());
    if (!work.ok()) return 1;
    Selector selector(context, title.empty() ? std::string_view(kFileSelectTitle) : title);
    selector.start(search, proposed_name);
    selector.run(out);
    // Cancelling returns 0 as well; the caller tells it apart through out.cancelled().
    return 0;
}

}  // namespace lyn::gui
