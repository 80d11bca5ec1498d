// DOS, interrupt 21h: the memory arena (MCB chain), the PSP and environment,
// version, and (in dos_files) handles, directories and the rest of the file services.
#pragma once
#include <cstdint>
#include <string>

#include "machine/registers.h"

namespace lyn::machine {

class Machine;

// A DOS call's answer: ok, or a DOS error code; `value` is the result word
// (a segment, a count); `largest` is the largest free block when memory ran short.
struct DosResult {
    uint16_t value = 0;
    uint16_t error = 0;
    uint16_t largest = 0;
    bool ok() const { return error == 0; }
};

namespace dos_error {
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kArenaTrashed = 7;
inline constexpr uint16_t kInsufficientMemory = 8;
inline constexpr uint16_t kInvalidBlock = 9;
inline constexpr uint16_t kInvalidData = 13;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kNoMoreFiles = 18;
inline constexpr uint16_t kLockViolation = 33;
inline constexpr uint16_t kFileExists = 80;
}  // namespace dos_error

class Dos {
public:
    explicit Dos(Machine& machine);
    void attach();  // builds the arena, PSP and environment; hooks interrupt 21h

    // ---- memory (48h, 49h, 4Ah, 58h) ----
    DosResult allocate(uint16_t paragraphs);
    DosResult release(uint16_t segment);
    DosResult resize(uint16_t segment, uint16_t paragraphs);
    uint16_t largest_free_block();
    uint16_t allocation_strategy() const { return m_strategy; }
    DosResult set_allocation_strategy(uint16_t strategy);
    bool umb_linked() const { return m_umb_linked; }
    DosResult set_umb_link(bool linked);
    // Size in paragraphs of the block whose data starts at segment (0 if none).
    uint16_t block_size(uint16_t segment);
    uint16_t block_owner(uint16_t segment);

    // ---- process ----
    uint16_t psp_segment() const { return m_psp_segment; }
    uint16_t environment_segment() const { return m_env_segment; }
    // The program image after the PSP: a code and a data segment of the system's own.
    uint16_t code_segment() const { return m_code_segment; }
    uint16_t data_segment() const { return m_data_segment; }
    uint8_t version_major() const;
    uint8_t version_minor() const;

    void int21(Registers& regs);

private:
    struct Mcb {
        uint16_t segment;  // of the header
        uint8_t type;      // 'M' or 'Z'
        uint16_t owner;    // 0 free
        uint16_t size;     // paragraphs of data
    };
    Mcb read_mcb(uint16_t segment);
    void write_mcb(const Mcb& mcb);
    uint16_t first_mcb() const { return m_first_mcb; }
    bool chain_next(const Mcb& mcb, uint16_t& next);
    void merge_free(uint16_t mcb_segment);
    DosResult allocate_in(uint16_t from, uint16_t to, uint16_t paragraphs, int fit);
    void build_arena();
    void build_psp();

    Machine& m_machine;
    uint16_t m_first_mcb = 0;
    uint16_t m_conventional_end_mcb = 0;  // the DOS block that spans the video area
    uint16_t m_umb_first_mcb = 0;
    uint16_t m_psp_segment = 0;
    uint16_t m_env_segment = 0;
    uint16_t m_code_segment = 0;
    uint16_t m_data_segment = 0;
    uint16_t m_strategy = 0;
    bool m_umb_linked = false;
};

}  // namespace lyn::machine
