// Run-time error messages: the table in lookup order (the first match wins).
// A "|" separates the lines of the alert box that shows a message.
#include "runtime/core/error_messages.h"

#include <cstdio>
#include <cstdlib>

namespace lyn::runtime {

namespace {

// A fixed table pairs error numbers with texts, and a linear scan over it is the shared first step
// of both formatters. When the scan finds nothing, each formatter builds a numbered text of its
// own, so an unknown number still yields something to display. The two fallbacks differ: the one
// for ERR$ limits the magnitude to three digits, while the editor's prints the number in full.
struct ErrorMessage {
    // Eight signed bits hold -128 to 127, so a new entry must stay in that range. The lookup
    // compares as int, so 200 is not wrapped to -56 and cannot hit another entry by accident.
    int8_t code;
    const char* text;
};

// clang-format off
constexpr ErrorMessage kErrorMessages[] = {
    // code  text
    {   -1, "Function no wrong"},
    {   -2, "File not found"},
    {   -3, "Path not found"},
    {   -7, "MDB destroyed -- crashing"},
    {   -9, "Address wrong"},
    {  -10, "Environment wrong"},
    {  -11, "Format error"},
    {  -12, "Access code error"},
    {  -13, "Invalid data"},
    {  -15, "Drive illegal"},
    {  -16, "RMDIR error"},
    {  -17, "No rename across drives"},
    {  -18, "File table full"},
    {   -4, "Too many open Files"},
    {   -5, "No permission"},
    {   -6, "File handle error"},
    {   -8, "Out of memory"},
    {  -19, "Argument error"},
    {  -20, "Argument list too long"},
    {  -21, "Exec format"},
    {  -22, "Cross-device link"},
    {  -33, "Math argument"},
    {  -34, "Range Error"},
    {  -35, "File exists"},
    {  -39, "Insufficient disk space"},
    {  -99, "Share missing"},
    {  -98, "Lock violation"},
    {  -97, "Sharing buffer exceeded"},
    {    1, "Divide by zero"},
    {    2, "Overflow"},
    {    3, "Range error"},
    {    4, "Negative square root"},
    {    5, "SINGLE{} overflow"},
    {    7, "Redimension"},
    {    8, "Array not one dimension"},
    {    9, "Array index too big"},
    {   10, "Dim too big"},
    {   11, "Number of dimensions wrong"},
    {   14, "Expression too complex"},
    {   13, "String too long"},
    {   15, "EMS full"},
    {   16, "EPopReDim"},
    {   17, "EMSInitFail"},
    {   18, "EPushNotDim"},
    {   19, "EMSAccFail"},
    {   20, "Array too small"},
    {   21, "Wrong File#"},
    {   22, "File already opened"},
    {   23, "Open mode illegal"},
    {   24, "File not opened"},
    {   25, "EMSempty"},
    {   26, "EMSTypeMismatch"},
    {   27, "EMSMemBlk2Large"},
    {   28, "EMSMemBlk2Small"},
    {   29, "Polygon too complex"},
    {   30, "Array Type Error"},
    {   31, "Type redefinition"},
    {   32, "Type undefined"},
    {   33, "Type mismatch"},
    {   34, "Element redefinition"},
    {   35, "Array too big"},
    {   36, "FMSAccFail"},
    {   37, "EMSCfgAccFail"},
    {   38, "EMSNameNotFound"},
    {   39, "EMSMemBlk0"},
    {   40, "Procedure undefined"},
    {   41, "Parameter mismatch"},
    {   42, "Too many parameters"},
    {   43, "Missing parameter"},
    {   44, "MatrixErr"},
    {   45, "Bound error"},
    {   46, "Out of DATA"},
    {   47, "Data not numeric"},
    {   48, "Wrong window no"},
    {   49, "Window not open"},
    {   50, "WinNotTopped"},
    {   52, "Matrix not square"},
    {   53, "Matrix product undefined"},
    {   56, "Not in proc or for"},
    {   57, "LPT error"},
    {   58, "COM error"},
    {   59, "Illegal drive no"},
    {   60, "PUT string error"},
    {   61, "Screen error"},
    {   62, "End of file"},
    {   76, "Inverse undefined"},
    {   79, "OLD Feature: use TRY/CATCH"},
    {   88, "BSAVE/BLOAD Error"},
    {   89, "GOTO error"},
    {   90, "Random I/O-Error"},
    {   99, "Stack Overflow"},
    {  100, "LYN-BASIC 0.1.0|Structured BASIC for the PC"},
    {  122, "Proc/Func too big"},
    {  123, "FUNCTION undefined"},
    {  124, "ENDFUNC executed"},
    {  125, "Math Err 2"},
    {  126, "Load Error"},
    {  127, "Divide by Zero|Math Err 1"},
    { -128, "Stopped"},
};
// clang-format on

}  // namespace

// The table is not sorted by number (-4 comes after -18), so the scan must be linear. The returned
// pointer refers to a string literal and stays valid for the whole run; the caller must not free
// it.
const char* error_message(int number) {
    for (const auto& entry : kErrorMessages)
        if (entry.code == number) return entry.text;  // null for an error shown by number
    return nullptr;
}

std::string err_string(int32_t number) {
    if (const char* text = error_message(number); text && number >= -128 && number <= 127) return text;
    long magnitude = std::labs(static_cast<long>(number));
    // The limit keeps the result at a fixed width of three digits: 1500 comes out as "Error  999"
    // and -1500 as "Error -999".
    if (magnitude > 999) magnitude = 999;
    char buffer[32];
    // The sign always takes one column, a space for numbers that are not negative, so 6, which has
    // no entry, becomes "Error  006".
    std::snprintf(buffer, sizeof buffer, "Error %c%03ld", number < 0 ? '-' : ' ', magnitude);
    return buffer;
}

std::string editor_error_text(int number) {
    if (const char* text = error_message(number)) return text;
    char buffer[32];
    // Three digits are a minimum here, not a limit: 6 gives "Error #006" and 1500 gives "Error
    // #1500". No column is kept for a missing minus sign.
    std::snprintf(buffer, sizeof buffer, "Error #%s%03d", number < 0 ? "-" : "", std::abs(number));
    return buffer;
}

}  // namespace lyn::runtime
