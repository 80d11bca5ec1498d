// Interrupt 21h: one line per function, each calling a named service.
#include "machine/dos.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {
void answer(Registers& r, const DosResult& result) {
    if (result.ok()) {
        r.ax = result.value;
        r.set_carry(false);
    } else {
        r.bx = result.largest;
        r.fail(result.error);
    }
}
}  // namespace

void Dos::int21(Registers& r) {
    switch (r.ah()) {
    case 0x30: r.set_al(version_major()); r.set_ah(version_minor()); r.bx = 0; r.cx = 0; break;
    case 0x48: answer(r, allocate(r.bx)); break;
    case 0x49: { auto res = release(r.es); answer(r, res); break; }
    case 0x4A: { auto res = resize(r.es, r.bx); if (res.ok()) res.value = r.ax; answer(r, res); break; }
    case 0x51:
    case 0x62: r.bx = m_psp_segment; break;
    case 0x58:
        switch (r.al()) {
        case 0x00: r.ax = m_strategy; r.set_carry(false); break;
        case 0x01: answer(r, set_allocation_strategy(r.bx)); break;
        case 0x02: r.set_al(m_umb_linked ? 1 : 0); r.set_carry(false); break;
        case 0x03: answer(r, set_umb_link(r.bx != 0)); break;
        default: r.fail(dos_error::kInvalidFunction); break;
        }
        break;
    default: r.fail(dos_error::kInvalidFunction); break;
    }
}

}  // namespace lyn::machine
