// Peephole rules after a variable push: copies, increments and v = v op x as one
// update-in-place token.
#include "translator/peephole_line.h"

namespace lyn::translator::peephole {

namespace {

struct Update {
    uint16_t op;     // the operation between the push and the store
    uint16_t token;  // the update-in-place token
};

struct VariableKind {
    uint16_t push;
    uint16_t store;
    uint16_t copy;
    uint16_t plus_one;  // the unary operation that adds 1 (0: none)
    uint16_t minus_one;
    uint16_t inc;
    uint16_t dec;
    Update updates[13];  // op 0 ends the list
};

// A shift right of the sign-extended 16-bit value is not the 16-bit shift the update token
// does (it brings ones down from the high half), so 13 does not update a 2-byte variable.
// clang-format off
constexpr VariableKind kKinds[] = {
    // push store copy  +1   -1   inc  dec   updates
    { 158, 159, 213,   90,  91, 172, 173, {{7, 174}, {8, 175}, {5, 176}, {6, 177}}},
    {  89,  36, 214,   80,  79,  37,  38, {{65, 39}, {66, 40}, {67, 41}, {68, 42}, {9, 43}, {10, 44},
                                           {12, 45}, {13, 46}, {88, 227}}},
    { 160, 161, 216,   80,  79, 178, 179, {{65, 180}, {66, 181}, {67, 182}, {68, 183}, {9, 185}, {10, 184},
                                           {88, 186}, {12, 187}, {119, 187}, {118, 188}}},
    { 162, 163, 217,   80,  79, 201, 202, {{65, 189}, {66, 190}, {67, 191}, {68, 192}, {9, 194}, {10, 193},
                                           {88, 195}, {12, 196}, {119, 196}, {122, 196}, {13, 197}, {118, 197},
                                           {123, 197}}},
    { 164, 165, 215,    0,   0,   0,   0, {}},
};
// clang-format on

const VariableKind* kind_of_push(uint16_t t) {
    for (const VariableKind& k : kKinds)
        if (k.push == t) return &k;
    return nullptr;
}

}  // namespace

bool variable_rules(Line& line, size_t pos) {
    const VariableKind* kind = kind_of_push(line.token(pos));
    if (!kind) return false;
    const size_t x = line.next(pos);
    const uint16_t t = line.token(x);
    if (t == kind->store) {  // w = v
        line.replace(pos, 6, Seq{}.op(kind->copy).words_from(line.at(pos + 1), 2).words_from(line.at(x + 1), 2));
        return true;
    }
    if (kind->plus_one != 0 && (t == kind->plus_one || t == kind->minus_one)) {
        const size_t store = line.next(x);
        if (line.token(store) != kind->store || !line.same_variable(pos, store)) return false;
        line.replace(pos, 7, Seq{}.op(t == kind->plus_one ? kind->inc : kind->dec).words_from(line.at(pos + 1), 2));
        return true;
    }
    const auto c = line.find_consumer(pos);
    if (!c) return false;
    const size_t store = line.next(c->at);
    if (line.token(store) != kind->store || !line.same_variable(pos, store)) return false;
    const uint16_t op = line.token(c->at);
    for (const Update& u : kind->updates) {
        if (u.op == 0) break;
        if (u.op != op) continue;
        // v, Y, op, store v -> Y, update v: the later edit first.
        line.replace(c->at, 4, Seq{}.op(u.token).words_from(line.at(store + 1), 2));
        line.erase(pos, 3);
        return true;
    }
    return false;
}

}  // namespace lyn::translator::peephole
