// Every token the run loop can meet has exactly one executor: the loop itself or one
// family's primitive.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/core/run_state.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::runtime {
namespace {

TEST(PrimitiveRegistry, EveryCatalogueTokenHasAnExecutor) {
    const PrimitiveTable& table = primitive_table();
    std::string none;
    for (uint16_t t = 0; t < tokens::token_count; ++t)
        if (!runs_inline(t) && !table.has(t) && !std::string_view(tokens::token_name(t)).starts_with("unused_"))
            none += std::string(tokens::token_name(t)) + " ";
    // Keywords that write other tokens, and heads and list ends that the walks read and
    // the run steps over.
    EXPECT_EQ(none, "emsget emsput case_list_end deffn deffn_string ");
}

}  // namespace
}  // namespace lyn::runtime
