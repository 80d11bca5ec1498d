// A record array access "a[i]" or "a[i, j, ...]" in a line being tokenized.
#pragma once
#include <cstdint>

namespace lyn::tokenizer {

class LineTokenizer;

// Several indices are folded into one by [1106][array][count], and the tokens of
// such an access are the one-index tokens' twins, this many numbers on.
inline constexpr uint16_t kSeveralIndicesTwin = 13;

struct RecordArrayIndex {
    uint16_t array = 0;  // the name word; 0 when no record array starts
    uint16_t count = 0;  // indices written
    explicit operator bool() const { return array != 0; }
    // The token of this access for the one-index token `one_index` (1094 to 1101).
    uint16_t token(uint16_t one_index) const {
        return count > 1 ? static_cast<uint16_t>(one_index + kSeveralIndicesTwin) : one_index;
    }
};

// "a[" indices "]": writes the indices alone (for DIM); up to six.
RecordArrayIndex record_array_bounds(LineTokenizer& t);
// "a[" indices "]" for an access: one index, or several folded into one.
RecordArrayIndex record_array_index(LineTokenizer& t);
// DIM T: a[...] after record_array_bounds: [1092][T][a] or [1105][T][a][count].
void emit_record_dim(LineTokenizer& t, uint16_t type, const RecordArrayIndex& a);

}  // namespace lyn::tokenizer
