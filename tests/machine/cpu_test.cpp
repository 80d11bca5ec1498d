// The processor: guest routines called far, interrupts through the vector
// table into guest code and into native services, the tick reaching a hook,
// runaway code stopped between slices, and the faults that end guest code.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "machine_test_support.h"

namespace lyn::machine {
namespace {

constexpr uint16_t kCode = 0x5000;
constexpr uint16_t kStack = 0x6000;

class CpuTest : public ::testing::Test {
protected:
    Machine m;
    void put(uint16_t offset, std::vector<uint8_t> bytes) {
        m.memory().write_block(FarPtr{offset, kCode}.linear(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    Registers with_stack() {
        Registers r;
        r.ss = kStack;
        r.sp = 0xFFFE;
        return r;
    }
};

TEST_F(CpuTest, AFarCallRunsTheRoutineAndGivesBackRegistersAndFlags) {
    // mov ax,bx ; add ax,cx ; mov [es:di],ax ; stc ; retf
    put(0, {0x89, 0xD8, 0x01, 0xC8, 0x26, 0x89, 0x05, 0xF9, 0xCB});
    Registers r = with_stack();
    r.bx = 0x1200;
    r.cx = 0x0034;
    r.es = kStack;
    r.di = 0x10;
    m.cpu().call_far({0, kCode}, r);
    EXPECT_EQ(r.ax, 0x1234);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.sp, 0xFFFE);  // the return address is gone again
    EXPECT_EQ(m.memory().read16(FarPtr{0x10, kStack}), 0x1234);
}

TEST_F(CpuTest, GuestCodeReachesNativeServicesAndTheirFlagsThroughTheVectorTable) {
    // mov ah,30h ; int 21h ; mov si,ax ; mov ah,3Dh ; mov al,0 ; mov dx,0 ; int 21h ; retf
    put(0, {0xB4, 0x30, 0xCD, 0x21, 0x89, 0xC6, 0xB4, 0x3D, 0xB0, 0x00, 0xBA, 0x00, 0x00, 0xCD, 0x21, 0xCB});
    Registers r = with_stack();
    r.ds = kCode + 0x100;  // an empty name
    m.cpu().call_far({0, kCode}, r);
    EXPECT_EQ(r.si, uint16_t(m.dos().version_minor() << 8 | m.dos().version_major()));
    EXPECT_TRUE(r.carry());  // the open failed
}

TEST_F(CpuTest, AHandlerSetWithDosIsReachedByRaiseAndChainsToTheOldVector) {
    // handler at 0100: inc bx ; pushf ; call far [cs:0200] ; iret
    put(0x100, {0x43, 0x9C, 0x2E, 0xFF, 0x1E, 0x00, 0x02, 0xCF});
    const FarPtr old = m.interrupts().vector(0x21);
    m.memory().write16(FarPtr{0x200, kCode}, old.offset);
    m.memory().write16(FarPtr{0x202, kCode}, old.segment);
    Registers set;
    set.ax = 0x2521;
    set.ds = kCode;
    set.dx = 0x100;
    m.interrupts().raise(0x21, set);
    Registers r;
    r.ax = 0x3000;
    r.bx = 7;
    ASSERT_TRUE(m.interrupts().raise(0x21, r));
    EXPECT_EQ(r.al(), m.dos().version_major());
    EXPECT_EQ(r.bx, 0);  // the handler ran first, then DOS cleared BX
}

TEST_F(CpuTest, ATickHookOn1ChCountsTicks) {
    // inc word [cs:0300] ; iret
    put(0x100, {0x2E, 0xFF, 0x06, 0x00, 0x03, 0xCF});
    m.interrupts().set_vector(0x1C, {0x100, kCode});
    m.advance_ticks(3);
    EXPECT_EQ(m.memory().read16(FarPtr{0x300, kCode}), 3);
}

TEST_F(CpuTest, RunawayCodeEndsBetweenSlicesWhenTheStopCheckSaysSo) {
    put(0, {0xEB, 0xFE});  // jmp $
    int checks = 0;
    m.cpu().set_stop_check([&] { return ++checks == 3; });
    Registers r = with_stack();
    try {
        m.cpu().call_far({0, kCode}, r);
        FAIL() << "returned";
    } catch (const CpuFault& f) {
        EXPECT_EQ(f.kind, CpuFault::Kind::Stopped);
    }
    EXPECT_GE(m.cpu().instructions(), 3u * Cpu::kSliceInstructions);
    EXPECT_EQ(m.cpu().depth(), 0);
}

TEST_F(CpuTest, FaultsEndGuestCodeUnlessAProgramHookedTheirVector) {
    struct Case {
        std::vector<uint8_t> code;
        CpuFault::Kind kind;
    };
    const Case cases[] = {
        {{0x31, 0xC9, 0xF7, 0xF1, 0xCB}, CpuFault::Kind::DivideError},  // xor cx,cx ; div cx
        {{0x0F, 0xFF, 0xCB}, CpuFault::Kind::InvalidOpcode},
    };
    for (const Case& c : cases) {
        put(0, c.code);
        Registers r = with_stack();
        try {
            m.cpu().call_far({0, kCode}, r);
            ADD_FAILURE() << "returned";
        } catch (const CpuFault& f) {
            EXPECT_EQ(f.kind, c.kind);
        }
    }
    m.cpu().set_budget(m.cpu().instructions() + 1000);
    put(0, {0xEB, 0xFE});
    Registers r = with_stack();
    EXPECT_THROW(m.cpu().call_far({0, kCode}, r), CpuFault);
}

TEST_F(CpuTest, AKeyboardHookSeesEachScanCodeInPort60hAndTheBiosStillBuffersTheKey) {
    // push ax ; in al,60h ; mov [cs:0300],al ; inc byte [cs:0301] ; pop ax ; jmp far [cs:0200]
    put(0x100,
        {0x50, 0xE4, 0x60, 0x2E, 0xA2, 0x00, 0x03, 0x2E, 0xFE, 0x06, 0x01, 0x03, 0x58, 0x2E, 0xFF, 0x2E, 0x00, 0x02});
    const FarPtr old = m.interrupts().vector(0x09);
    m.memory().write16(FarPtr{0x200, kCode}, old.offset);
    m.memory().write16(FarPtr{0x202, kCode}, old.segment);
    m.interrupts().set_vector(0x09, {0x100, kCode});
    m.deliver(testing::key_event(0x1E61));  // a
    m.deliver(testing::key_event(0x3062));  // b
    EXPECT_EQ(m.memory().read8(FarPtr{0x300, kCode}), 0x30);
    EXPECT_EQ(m.memory().read8(FarPtr{0x301, kCode}), 2);
    uint16_t key = 0;
    ASSERT_TRUE(m.bios().keyboard().pop(key));
    EXPECT_EQ(key, 0x1E61);
}

TEST_F(CpuTest, PortsAnswerAsAPcsDo) {
    PortBus& p = m.ports();
    p.out(0x21, 0xFC);
    EXPECT_EQ(p.in(0x21), 0xFC);  // the interrupt mask is kept
    p.out(0x20, 0x20);            // end of interrupt
    p.out(0x70, 0x0D);
    EXPECT_EQ(p.in(0x71), 0x80);  // CMOS battery good
    p.out(0x70, 0x15);
    EXPECT_EQ(p.in(0x71), 640 & 0xFF);
    p.out(0x70, 0x32);
    EXPECT_EQ(p.in(0x71) >> 4, 2);  // century 20xx in BCD
    EXPECT_EQ(p.in(0x64) & 0x01, 0);
    EXPECT_EQ(p.in(0x379), 0xDF);  // LPT1 has a file: ready
    EXPECT_EQ(p.in(0x3FD), 0xFF);  // no serial file: no port
    EXPECT_EQ(p.in(0x201), 0xF0);  // buttons up, no stick
}

}  // namespace
}  // namespace lyn::machine
