// Graphics memory of the virtual adapters: the EGA/VGA planes behind the
// Graphics Controller, and the pictures of CGA, Hercules and 256-colour memory.
#include <gtest/gtest.h>

#include "machine/bios_data_area.h"
#include "machine_test_support.h"

namespace lyn::machine {
namespace {

using testing::call_int;
using testing::config_for;

void gc(Machine& m, uint8_t index, uint8_t value) {
    m.ports().out(0x3CE, index);
    m.ports().out(0x3CF, value);
}
void map_mask(Machine& m, uint8_t value) {
    m.ports().out(0x3C4, 2);
    m.ports().out(0x3C5, value);
}

uint32_t pixel_of(const Video& v, int x, int y) {
    PixelFrame f;
    v.render(f);
    return f.pixels[static_cast<size_t>(y * f.width + x)];
}

TEST(PlanarMemory, WriteMode2StoresColourThroughBitMaskAndKeepsLatchedNeighbours) {
    Machine m;
    call_int(m, 0x10, 0x0012);
    auto& mem = m.memory();
    auto& planar = m.video().planar();
    // Colour 9 over the whole byte, then colour 6 into bit 2 only.
    gc(m, 5, 0x02);
    mem.read8(0xA0000);
    mem.write8(0xA0000, 9);
    gc(m, 8, 0x20);
    mem.read8(0xA0000);  // latches hold colour 9 everywhere
    mem.write8(0xA0000, 6);
    gc(m, 5, 0x00);
    gc(m, 8, 0xFF);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(planar.planar_pixel(0, x), x == 2 ? 6 : 9) << x;
    // Read map selects the plane a read returns: plane 3 has every bit but bit 5.
    gc(m, 4, 3);
    EXPECT_EQ(mem.read8(0xA0000), 0xDF);
    EXPECT_EQ(m.video().colour_rgb(6), pixel_of(m.video(), 2, 0));
}

TEST(PlanarMemory, FunctionsCombineWithLatchesAndMapMaskSelectsPlanes) {
    Machine m;
    call_int(m, 0x10, 0x0010);
    auto& mem = m.memory();
    auto& planar = m.video().planar();
    map_mask(m, 0x05);  // planes 0 and 2 only
    mem.write8(0xA0010, 0xF0);
    EXPECT_EQ(planar.plane_byte(0, 0x10), 0xF0);
    EXPECT_EQ(planar.plane_byte(1, 0x10), 0x00);
    EXPECT_EQ(planar.plane_byte(2, 0x10), 0xF0);
    map_mask(m, 0x0F);
    gc(m, 3, 0x18);  // exclusive or
    mem.read8(0xA0010);
    mem.write8(0xA0010, 0xFF);
    EXPECT_EQ(planar.plane_byte(0, 0x10), 0x0F);
    EXPECT_EQ(planar.plane_byte(1, 0x10), 0xFF);
    // Write mode 1 copies the latches: a byte moved within video memory.
    gc(m, 3, 0x00);
    gc(m, 5, 0x01);
    mem.read8(0xA0010);
    mem.write8(0xA0020, 0);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(planar.plane_byte(p, 0x20), planar.plane_byte(p, 0x10)) << p;
}

TEST(PlanarMemory, ModeSetClearsPlanesUnlessBit7AndResetsRegisters) {
    Machine m;
    call_int(m, 0x10, 0x0012);
    m.memory().write8(0xA0100, 0xAA);
    gc(m, 8, 0x0F);
    call_int(m, 0x10, 0x0092);
    EXPECT_EQ(m.video().planar().plane_byte(1, 0x100), 0xAA);
    EXPECT_EQ(m.video().planar().graphics_register(8), 0xFF);
    call_int(m, 0x10, 0x0012);
    EXPECT_EQ(m.video().planar().plane_byte(1, 0x100), 0x00);
}

TEST(GraphicsPicture, CgaOddRowsComeFromTheSecondBank) {
    Machine m(config_for(AdapterModel::Cga));
    call_int(m, 0x10, 0x0006);
    m.memory().write8(0xB8000 + 0x2000 + 80, 0x80);  // row 3, pixel 0
    const Video& v = m.video();
    EXPECT_EQ(pixel_of(v, 0, 3), v.colour_rgb(15));
    EXPECT_EQ(pixel_of(v, 0, 2), 0xFF000000u);
    EXPECT_EQ(pixel_of(v, 0, 1), 0xFF000000u);
    // Mode 4: pixel 1 of row 1 is bits 5-4 of the second bank's first byte.
    call_int(m, 0x10, 0x0004);
    m.memory().write8(0xB8000 + 0x2000, 0x30);
    EXPECT_NE(pixel_of(v, 1, 1), pixel_of(v, 0, 1));
    EXPECT_EQ(pixel_of(v, 1, 1), v.colour_rgb(15));  // palette 1 with intensity: white
}

TEST(GraphicsPicture, HerculesBanksByRowModulo4AndSecondPage) {
    Machine m(config_for(AdapterModel::Hercules));
    auto& ports = m.ports();
    EXPECT_TRUE(m.video().is_text_mode());
    ports.out(0x3BF, 0x03);
    ports.out(0x3B8, 0x0A);
    ASSERT_FALSE(m.video().is_text_mode());
    // Row 6 = bank 2, line 1; row 347 = bank 3, line 86.
    m.memory().write8(0xB0000 + 0x4000 + 90, 0x01);
    m.memory().write8(0xB0000 + 0x6000 + 86 * 90 + 89, 0x01);
    PixelFrame f;
    m.video().render(f);
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 348);
    EXPECT_NE(f.pixels[6 * 720 + 7], 0xFF000000u);
    EXPECT_EQ(f.pixels[5 * 720 + 7], 0xFF000000u);
    EXPECT_NE(f.pixels[347 * 720 + 719], 0xFF000000u);
    // Bit 7 of the mode register shows the page at B800h.
    ports.out(0x3B8, 0x8A);
    m.video().render(f);
    EXPECT_EQ(f.pixels[6 * 720 + 7], 0xFF000000u);
    // Without the configuration switch the card stays in text.
    ports.out(0x3BF, 0x00);
    EXPECT_TRUE(m.video().is_text_mode());
}

TEST(GraphicsPicture, Mode19IsOneBytePerPixelThroughTheDac) {
    Machine m;
    call_int(m, 0x10, 0x0013);
    EXPECT_EQ(m.memory().read8(bda::kVideoMode), 0x13);
    m.memory().write8(0xA0000 + 199 * 320 + 319, 40);
    EXPECT_EQ(m.memory().read8(0xA0000 + 199 * 320 + 319), 40);
    call_int(m, 0x10, 0x1010, 40, 0x0000, 0x3F00);  // DAC 40 := pure red
    PixelFrame f;
    m.video().render(f);
    ASSERT_EQ(f.width, 320);
    EXPECT_EQ(f.pixels[199 * 320 + 319], 0xFFFF0000u);
    EXPECT_EQ(f.pixels[199 * 320 + 318], m.video().dac_rgb(0));
}

TEST(GraphicsPicture, PlanarPictureChangesBumpTheGeneration) {
    Machine m;
    call_int(m, 0x10, 0x0012);
    uint64_t before = m.video().generation();
    EXPECT_EQ(m.video().generation(), before);
    m.memory().write8(0xA0000, 0xFF);
    EXPECT_GT(m.video().generation(), before);
}

}  // namespace
}  // namespace lyn::machine

namespace lyn::machine {
namespace {

TEST(AttributeController, PaletteThroughPort3C0AfterAStatusRead) {
    Machine m;
    call_int(m, 0x10, 0x0012);
    auto& ports = m.ports();
    ports.in(0x3DA);
    ports.out(0x3C0, 0x05);
    ports.out(0x3C0, 0x3F);
    EXPECT_EQ(m.video().palette_register(5), 0x3F);
    // Index and data go on alternating.
    ports.out(0x3C0, 0x06);
    ports.out(0x3C0, 0x01);
    EXPECT_EQ(m.video().palette_register(6), 0x01);
    ports.in(0x3DA);
    ports.out(0x3C0, 0x11);
    ports.out(0x3C0, 0x04);
    EXPECT_EQ(m.video().palette_register(16), 0x04);
    call_int(m, 0x10, 0x1007, 0x0005);
    EXPECT_EQ(call_int(m, 0x10, 0x1007, 0x0005).bh(), 0x3F);
}

}  // namespace
}  // namespace lyn::machine

namespace lyn::machine {
namespace {

TEST(BiosGraphics, PixelServicesInEachLayout) {
    struct Case {
        uint8_t mode;
        uint16_t x, y;
        uint8_t colour;
    };
    for (const Case c :
         {Case{0x06, 9, 3, 1}, Case{0x04, 5, 7, 2}, Case{0x12, 100, 479, 13}, Case{0x13, 319, 199, 200}}) {
        Machine m;
        call_int(m, 0x10, c.mode);
        call_int(m, 0x10, static_cast<uint16_t>(0x0C00 | c.colour), 0, c.x, c.y);
        EXPECT_EQ(call_int(m, 0x10, 0x0D00, 0, c.x, c.y).al(), c.colour) << int{c.mode};
        EXPECT_EQ(call_int(m, 0x10, 0x0D00, 0, static_cast<uint16_t>(c.x - 1), c.y).al(), 0) << int{c.mode};
        // Bit 7 exclusive-ors: the same colour again clears the pixel.
        if (c.mode != 0x13) {
            call_int(m, 0x10, static_cast<uint16_t>(0x0C80 | c.colour), 0, c.x, c.y);
            EXPECT_EQ(call_int(m, 0x10, 0x0D00, 0, c.x, c.y).al(), 0) << int{c.mode};
        }
    }
}

TEST(BiosGraphics, TeletypeDrawsCharactersAndScrollsTheirRows) {
    Machine m;
    call_int(m, 0x10, 0x0012);
    call_int(m, 0x10, 0x0EDB, 0x000E);  // a full block in yellow
    EXPECT_EQ(call_int(m, 0x10, 0x0D00, 0, 7, 15).al(), 14);
    EXPECT_EQ(call_int(m, 0x10, 0x0D00, 0, 8, 0).al(), 0);
    EXPECT_EQ(call_int(m, 0x10, 0x0300).dx, 0x0001);
    // Past the last row the picture moves up by one character row.
    call_int(m, 0x10, 0x0200, 0, 0, 0x0100);
    call_int(m, 0x10, 0x0EDB, 0x0009);
    call_int(m, 0x10, 0x0200, 0, 0, 0x1D00);
    call_int(m, 0x10, 0x0E0A);
    EXPECT_EQ(call_int(m, 0x10, 0x0D00, 0, 0, 0).al(), 9);
    EXPECT_EQ(call_int(m, 0x10, 0x0D00, 0, 0, 16).al(), 0);
}

}  // namespace
}  // namespace lyn::machine
