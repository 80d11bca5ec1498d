// The translation driver and the tables it leaves for the run-time.
#include "translator/translator.h"

#include "machine/machine.h"
#include "errors/run_error.h"
#include "machine/dos_blocks.h"
#include "tokenizer/token_catalogue.h"
#include "program/primitive_table.h"

namespace lyn::translator {

using program::primitive_address;

namespace {

FarPtr own_work_area(machine::Machine& m) {
    FarPtr area = machine::allocate_block(m, kStructureStackBytes);
    if (area.is_null()) runtime::raise_error(err::out_of_memory);
    return area;
}

}  // namespace

Translator::Translator(machine::Machine& m, program::ProgramStore& store, FarPtr work_area)
    : m_machine(m),
      m_store(store),
      m_work_area(work_area.is_null() ? own_work_area(m) : work_area),
      m_own_work_area(work_area.is_null()),
      m_data_head(m.data().reserve(4)),
      m_walk(m, m_work_area) {}

Translator::~Translator() {
    if (m_own_work_area) machine::release_block(m_machine, m_work_area);
}

TranslationResult Translator::translate(const NameCounts& name_counts, FarPtr empty_string) {
    auto& mem = m_machine.memory();
    m_store.translated = false;
    m_store.rebuild_variable_storage(name_counts, empty_string);
    m_counts = name_counts;

    mem.write32(m_data_head, 0);
    for (int kind : {kProcedureKind, kNumericFunctionKind, kStringFunctionKind, kLabelKind}) {
        const FarPtr area = m_store.storage_area(kind);
        if (!area.is_null())
            mem.fill(
                area.linear(), 0,
                uint32_t{m_counts[static_cast<size_t>(kind)]} * tokens::name_kind_bytes[static_cast<size_t>(kind)]);
    }

    WalkTables tables;
    tables.procedures = m_store.storage_area(kProcedureKind);
    tables.procedure_count = m_counts[kProcedureKind];
    tables.functions = {m_store.storage_area(kNumericFunctionKind), m_store.storage_area(kStringFunctionKind)};
    tables.function_count = {m_counts[kNumericFunctionKind], m_counts[kStringFunctionKind]};
    tables.labels = m_store.storage_area(kLabelKind);
    tables.label_count = m_counts[kLabelKind];
    for (size_t k = 0; k < kScalarKinds; ++k) tables.scalar_count[k] = m_counts[k];
    m_walk.begin(tables, m_data_head);

    m_store.write_end_tokens(primitive_address(tokens::tok::end_of_line));
    // Every block that holds lines is walked, also when the main block is empty,
    // so that a check reports the procedures' errors too.
    for (int b = 0; b <= m_store.last_block(); ++b) {
        const FarPtr block = m_store.block_pointer(b);
        const uint16_t lines = m_store.block_line_count(b);
        if (block.is_null() || lines == 0) continue;
        const int code = m_walk.walk(block.segment, m_store.token_offset(b, 0), m_store.token_offset(b, lines));
        if (code != 0) {
            TranslationResult r;
            r.code = code;
            r.error_position = m_walk.error_position();
            r.line = m_store.line_of_position(r.error_position);
            return r;
        }
    }
    m_store.translated = true;
    return {};
}

// ==== Tables for the run-time ====

FarPtr Translator::table_entry(int kind, uint16_t index, uint16_t bytes) const {
    // A null result covers both a kind without storage and an index at or past the count. Label 3
    // with 16-byte entries gives the area plus 48.
    const FarPtr area = m_store.storage_area(kind);
    if (area.is_null() || index >= m_counts[static_cast<size_t>(kind)]) return {};
    return area + static_cast<uint16_t>(index * bytes);
}

// The operand is already a byte offset: 12 is procedure 3, whose entry lies 12 bytes in. Going
// back to the number lets table_entry check its range.
FarPtr Translator::procedure_body(uint16_t operand) const {
    const FarPtr e = table_entry(kProcedureKind, static_cast<uint16_t>(operand >> 2), 4);
    return e.is_null() ? FarPtr{} : FarPtr::from_u32(m_machine.memory().read32(e));
}

FarPtr Translator::function_body(bool string_result, uint16_t operand) const {
    const FarPtr e =
        table_entry(string_result ? kStringFunctionKind : kNumericFunctionKind, static_cast<uint16_t>(operand >> 2), 4);
    return e.is_null() ? FarPtr{} : FarPtr::from_u32(m_machine.memory().read32(e));
}

// Operand 48 selects label 3. The depths and sizes are stored as 16-bit words and must be read as
// signed, since they are 0 or below.
LabelEntry Translator::label(uint16_t operand) const {
    const FarPtr e = table_entry(kLabelKind, static_cast<uint16_t>(operand >> 4), 16);
    if (e.is_null()) return {};
    auto& mem = m_machine.memory();
    LabelEntry l;
    l.code = FarPtr::from_u32(mem.read32(e));
    l.data = FarPtr::from_u32(mem.read32(e + 4));
    l.frame_depth = static_cast<int16_t>(mem.read16(e + 8));
    l.frame_size = static_cast<int16_t>(mem.read16(e + 10));
    l.for_depth = static_cast<int16_t>(mem.read16(e + 12));
    return l;
}

// The body must be a non-null pointer from procedure_body or function_body. The cast turns -4 into
// 65532, which steps the 16-bit offset back by wrapping.
uint16_t Translator::parameter_count(FarPtr body) const {
    return m_machine.memory().read16(body + static_cast<uint16_t>(-4));
}

// The word is negated on storage, so a stored 0xFFF4 is -12 and the result is 12 bytes.
uint16_t Translator::frame_bytes(FarPtr body) const {
    return static_cast<uint16_t>(-static_cast<int16_t>(m_machine.memory().read16(body + static_cast<uint16_t>(-2))));
}

}  // namespace lyn::translator
