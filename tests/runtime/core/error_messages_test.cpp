// Error message lookup and the ERR$ fallback text.
#include <gtest/gtest.h>

#include "runtime/core/error_messages.h"

using namespace lyn::runtime;

// Checks the exact wording of error texts, including the numbered fallback for numbers that have
// no message.
TEST(ErrorMessages, ErrStringTable) {
    struct Case {
        int32_t n;
        const char* text;
    };
    // The fallback has a sign or blank, then three digits: -55 gives -055, and 5000 is shown as
    // 999.
    for (auto c : {Case{46, "Out of DATA"}, Case{200, "Error  200"}, Case{-5, "No permission"}, Case{-55, "Error -055"},
                   Case{5000, "Error  999"}, Case{-128, "Stopped"}, Case{127, "Divide by Zero|Math Err 1"},
                   Case{3, "Range error"}, Case{-34, "Range Error"}, Case{0, "Error  000"}})
        EXPECT_EQ(err_string(c.n), c.text) << c.n;
    EXPECT_EQ(std::string(error_message(100)).rfind("LYN-BASIC", 0), 0u);
    EXPECT_EQ(editor_error_text(-55), "Error #-055");
    EXPECT_EQ(editor_error_text(13), "String too long");
}
