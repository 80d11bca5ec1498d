// The display adapter's registers: CRTC, mode control, status, palette, DAC
// and character generator, and the I/O ports that reach them.
#include "machine/video.h"

#include <algorithm>
#include <cstring>

#include "machine/machine.h"

namespace lyn::machine {

namespace {

// The sixteen text colours as 6-bit EGA palette values (rgbRGB).
constexpr uint8_t kDefaultPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// An EGA palette value as 6-bit red, green and blue.
std::array<uint8_t, 3> decode_ega(uint8_t v) {
    // Each colour has a strong bit worth 42 and a weak bit worth 21, which add up to the 6-bit
    // maximum of 63. 14h has bits 2 and 4 set and gives red 42, green 21, blue 0: brown.
    auto component = [v](int primary, int secondary) {
        return static_cast<uint8_t>(((v >> primary) & 1) * 42 + ((v >> secondary) & 1) * 21);
    };
    return {component(2, 5), component(1, 4), component(0, 3)};
}

// The palette of the 200-line modes: CGA colours, where bit 4 is the intensity.
constexpr uint8_t kCgaLinesPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                          0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

// A palette value as a monitor on 200 lines shows it: IRGB, with brown for dark yellow.
std::array<uint8_t, 3> decode_cga(uint8_t v) {
    // Bit 4 lifts all three components by 21, so 14h is light red here (63, 21, 21), while
    // decode_ega reads the same value as brown.
    const auto bright = static_cast<uint8_t>((v & 0x10) ? 21 : 0);
    auto component = [&](int bit) { return static_cast<uint8_t>(((v >> bit) & 1) * 42 + bright); };
    std::array<uint8_t, 3> c{component(2), component(1), component(0)};
    // Dark yellow would come out as 42, 42, 0; halving green makes it 42, 21, 0. The mask includes
    // bit 4, so bright yellow, 16h, keeps its 63, 63, 21.
    if ((v & 0x17) == 0x06) c[1] = 21;
    return c;
}

uint32_t to_argb(const std::array<uint8_t, 3>& c) {
    // Multiplying before dividing keeps the steps exact: 21 becomes 85, 42 becomes 170 and 63
    // becomes 255.
    auto scale = [](uint8_t six) { return static_cast<uint32_t>((six & 0x3F) * 255 / 63); };
    return 0xFF000000u | (scale(c[0]) << 16) | (scale(c[1]) << 8) | scale(c[2]);
}

// A status read stands for about this much time on the beam, so that a
// program polling the retrace in a tight loop still sees it change.
constexpr int64_t kNanosecondsPerStatusRead = 2000;

}  // namespace

// Members are built in the order the header declares them, and m_mode needs m_mono_display to be
// set already. The lookup finds a row because power_on_mode picks 7 or 3 from the same display
// flag that find_video_mode gets; m_mode is dereferenced without a null check from then on.
Video::Video(Machine& machine)
    : m_machine(machine),
      m_adapter(&adapter_facts(machine.config().adapter)),
      m_mono_display(has_mono_display(machine.config().adapter, machine.config().monochrome_monitor)),
      m_mode(find_video_mode(power_on_mode(m_mono_display), machine.config().adapter, m_mono_display)),
      m_power_on(std::chrono::steady_clock::now()) {
    reset_palette();
}

// The handlers capture this object and the window is a pointer to m_planar, so the Video has to
// stay at its address for as long as the machine can call them.
void Video::attach() {
    auto reader = [this](uint16_t port) { return read_port(port); };
    auto writer = [this](uint16_t port, uint8_t value) { write_port(port, value); };
    auto& ports = m_machine.ports();
    // An EGA or VGA takes both ranges, since a mode change can move its CRTC from one to the
    // other; crtc_answers then lets one of them respond.
    bool has_mono = m_adapter->model != AdapterModel::Cga;
    bool has_colour = m_adapter->model != AdapterModel::Mda && m_adapter->model != AdapterModel::Hercules;
    if (has_mono) ports.attach(0x3B0, 0x3BF, reader, writer);
    if (has_colour) ports.attach(0x3D0, 0x3DF, reader, writer);
    if (m_adapter->vga) ports.attach(0x3C7, 0x3C9, reader, writer);
    if (m_adapter->ega_class) {
        ports.attach(0x3C0, 0x3C1, reader, writer);
        ports.attach(0x3C4, 0x3C5, reader, writer);
        ports.attach(0x3CE, 0x3CF, reader, writer);
        m_machine.memory().set_window(&m_planar, PlanarMemory::kStart,
                                      PlanarMemory::kStart + PlanarMemory::kPlaneBytes);
    }
}

// Attribute controller registers: 0-15 the palette, 11h the overscan colour.
uint8_t Video::attribute_register(uint8_t index) const {
    // Overscan is register 11h to a program but slot 16 in m_palette, so index 10h must not reach
    // that slot.
    if (index < 16) return m_palette[index];
    return index == 0x11 ? m_palette[16] : 0;
}

void Video::set_attribute_register(uint8_t index, uint8_t value) {
    if (index < 16)
        set_palette_register(index, value);
    else if (index == 0x11)
        set_palette_register(16, value);
}

void Video::set_colour_select(uint8_t value) {
    m_colour_select = value;
    touch();
}

// m_cga_lines picks both the register values and the decoding of the DAC entries, so it has to be
// set before this call. DAC entries 64-255 keep what they held.
void Video::reset_palette() {
    const uint8_t* palette = m_cga_lines ? kCgaLinesPalette : kDefaultPalette;
    for (int i = 0; i < 16; ++i) m_palette[static_cast<size_t>(i)] = palette[i];
    m_palette[16] = 0;
    // The DAC entry at each possible palette value gets the colour that value stands for, so a VGA
    // going through both tables shows what an EGA would. Text colour 6 holds 14h, and entry 14h
    // holds 42, 21, 0.
    for (int i = 0; i < 64; ++i) m_dac[static_cast<size_t>(i)] = decode_palette_value(static_cast<uint8_t>(i));
}

std::array<uint8_t, 3> Video::decode_palette_value(uint8_t value) const {
    return m_cga_lines ? decode_cga(value) : decode_ega(value);
}

// Only a pointer to the mode is kept, so the argument must live on after the call, as the rows of
// the mode table do.
void Video::program_mode(const VideoMode& mode) {
    m_mode = &mode;
    // This is what puts the start address and cursor at 0, so it has to come before the registers
    // filled in below.
    m_crtc.fill(0);
    m_crtc[crtc_reg::kHorizontalDisplayed] = mode.cols;
    m_cols = mode.cols;
    m_rows = mode.rows;
    // Text modes carry 0 here and keep the height already in force until set_text_geometry changes
    // it.
    if (mode.char_height) m_char_height = mode.char_height;
    m_crtc[crtc_reg::kMaxScanLine] = static_cast<uint8_t>(m_char_height - 1);
    m_blink_enabled = true;
    // The EGA and VGA show the 200-line modes of up to 16 colours in the CGA's colours.
    m_cga_lines = mode.kind == ModeKind::Graphics && mode.height_px == 200 && mode.colours <= 16;
    // Mode 0Dh, with 200 lines and 16 colours, gets the IRGB values; 13h, with 256 colours, and
    // 10h, with 350 lines, get the EGA ones. Palette changes made by a program are lost here.
    reset_palette();
    if (m_adapter->ega_class) m_planar.reset(mode.number == 0x13);
    touch();
}

void Video::set_text_geometry(int cols, int rows, int char_height) {
    m_cols = cols;
    m_rows = rows;
    // A glyph slot has 32 lines, which sets the upper limit; a height of 0 would make the maximum
    // scan line below wrap to FFh.
    m_char_height = std::clamp(char_height, 1, 32);
    m_crtc[crtc_reg::kMaxScanLine] = static_cast<uint8_t>(m_char_height - 1);
    touch();
}

// The start address counts words, hence the doubling: in mode 3 a start address of 50h gives
// B8000h + A0h = B80A0h, the second row of 80 characters.
uint32_t Video::display_base() const { return uint32_t{m_mode->segment} * 16 + uint32_t{start_address()} * 2; }

void Video::set_crtc(uint8_t reg, uint8_t value) {
    m_crtc[reg & 0x1F] = value;
    touch();
}

uint16_t Video::start_address() const {
    return static_cast<uint16_t>((m_crtc[crtc_reg::kStartHigh] << 8) | m_crtc[crtc_reg::kStartLow]);
}

void Video::set_start_address(uint16_t words) {
    m_crtc[crtc_reg::kStartHigh] = static_cast<uint8_t>(words >> 8);
    m_crtc[crtc_reg::kStartLow] = static_cast<uint8_t>(words);
    touch();
}

uint16_t Video::cursor_location() const {
    return static_cast<uint16_t>((m_crtc[crtc_reg::kCursorHigh] << 8) | m_crtc[crtc_reg::kCursorLow]);
}

void Video::set_cursor_location(uint16_t words) {
    m_crtc[crtc_reg::kCursorHigh] = static_cast<uint8_t>(words >> 8);
    m_crtc[crtc_reg::kCursorLow] = static_cast<uint8_t>(words);
    touch();
}

void Video::set_cursor_lines(uint8_t start, uint8_t end) {
    m_crtc[crtc_reg::kCursorStart] = start;
    m_crtc[crtc_reg::kCursorEnd] = end;
    touch();
}

void Video::load_glyphs(const uint8_t* glyphs, int first, int count, int bytes_per_char) {
    bytes_per_char = std::clamp(bytes_per_char, 0, 32);
    // Stops after code 255: first 250 with count 10 loads six glyphs and ignores the rest.
    for (int i = 0; i < count && first + i < 256; ++i) {
        uint8_t* slot = &m_font[static_cast<size_t>(first + i) * 32];
        std::memset(slot, 0, 32);
        std::memcpy(slot, glyphs + static_cast<size_t>(i) * static_cast<size_t>(bytes_per_char),
                    static_cast<size_t>(bytes_per_char));
    }
    touch();
}

void Video::set_blink_enabled(bool on) {
    m_blink_enabled = on;
    touch();
}

void Video::set_mode_control(uint8_t value) {
    m_mode_control = value;
    // Bit 5 overrides an earlier set_blink_enabled, which in turn leaves the stored register value
    // alone.
    m_blink_enabled = value & 0x20;
    touch();
}

void Video::set_palette_register(int index, uint8_t value) {
    // colour_rgb uses this value as a DAC index on a VGA, so the mask confines it to entries 0-63.
    m_palette[static_cast<size_t>(index) % 17] = value & 0x3F;
    touch();
}

void Video::set_dac(int index, uint8_t red, uint8_t green, uint8_t blue) {
    m_dac[static_cast<size_t>(index) & 0xFF] = {static_cast<uint8_t>(red & 0x3F), static_cast<uint8_t>(green & 0x3F),
                                                static_cast<uint8_t>(blue & 0x3F)};
    touch();
}

uint32_t Video::colour_rgb(int colour) const {
    colour &= 0x0F;
    if (!m_adapter->ega_class) return to_argb(decode_ega(kDefaultPalette[colour]));
    uint8_t value = m_palette[static_cast<size_t>(colour)];
    // On a VGA the register only names a DAC entry, while on an EGA its value is the colour
    // itself.
    if (m_adapter->vga) return to_argb(m_dac[value]);
    return to_argb(decode_palette_value(value));
}

uint32_t Video::dac_rgb(int index) const { return to_argb(m_dac[static_cast<size_t>(index) & 0xFF]); }

void Video::load_default_dac() {
    // The sixteen colours, a grey ramp, then 24 hues at three saturations and three brightnesses.
    for (int i = 0; i < 16; ++i) m_dac[static_cast<size_t>(i)] = decode_ega(kDefaultPalette[i]);
    for (int i = 0; i < 16; ++i) {
        auto grey = static_cast<uint8_t>(i * 63 / 15);
        m_dac[static_cast<size_t>(16 + i)] = {grey, grey, grey};
    }
    static constexpr int kBrightness[3] = {63, 28, 16};
    static constexpr int kSaturation[3] = {0, 50, 70};  // per cent of the brightness kept for the others
    // Nine blocks of 24 hues fill entries 32-247, which leaves the last eight for the black loop
    // at the end.
    size_t at = 32;
    for (int b : kBrightness) {
        for (int s : kSaturation) {
            // The weaker components never drop below this level, so a higher percentage gives a
            // paler colour: at brightness 63 the three levels are 0, 31 and 44.
            int low = b * s / 100;
            for (int hue = 0; hue < 24; ++hue) {
                // Around the wheel: blue, magenta, red, yellow, green, cyan, back to blue.
                int sector = hue / 4, step = hue % 4;
                // One component moves in quarter steps while the other two stay at low or b. With
                // b 63 and low 0, hues 0-3 take red through 0, 15, 31 and 47, and hue 4 opens the
                // next sector with red at 63.
                int rising = low + (b - low) * step / 4, falling = b - (b - low) * step / 4;
                int r = 0, g = 0, bl = 0;
                switch (sector) {
                    case 0:
                        r = rising;
                        g = low;
                        bl = b;
                        break;
                    case 1:
                        r = b;
                        g = low;
                        bl = falling;
                        break;
                    case 2:
                        r = b;
                        g = rising;
                        bl = low;
                        break;
                    case 3:
                        r = falling;
                        g = b;
                        bl = low;
                        break;
                    case 4:
                        r = low;
                        g = b;
                        bl = rising;
                        break;
                    default:
                        r = low;
                        g = falling;
                        bl = b;
                        break;
                }
                m_dac[at++] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(bl)};
            }
        }
    }
    for (; at < 256; ++at) m_dac[at] = {0, 0, 0};
    touch();
}

// ---- I/O ports ----

bool Video::crtc_answers(uint16_t port) const {
    bool mono_port = (port & 0xFFF0) == 0x3B0;
    // EGA and VGA decode one of the two addresses, the one of the current mode.
    if (m_adapter->ega_class) return mono_port == m_mode->mono_crtc;
    // The other adapters have just one of the two ranges attached, so a port that gets here is
    // their own.
    return true;
}

uint8_t Video::read_status(bool mono) {
    ++m_status_reads;
    auto real_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_power_on).count();
    // Each read pushes the beam on by 2 microseconds on top of real time, so about 8333 reads
    // cross a whole EGA frame even if the clock barely moves.
    int64_t beam_ns = real_ns + int64_t{m_status_reads} * kNanosecondsPerStatusRead;
    int64_t frame_ns = m_adapter->vga ? 14285714 : 16666667;
    // The last sixteenth of the frame is the retrace; on a VGA it starts 13392857 ns into the
    // frame.
    bool vertical_retrace = beam_ns % frame_ns >= frame_ns - frame_ns / 16;
    // Odd reads report the retrace and even reads do not, whatever the beam time says.
    bool horizontal_retrace = m_status_reads & 1;
    auto model = m_adapter->model;
    // Bits 0 and 3 come from the read count alone and repeat every four reads: 1 and 0, 0 and 1, 1
    // and 1, 0 and 0.
    if (mono && model == AdapterModel::Mda)
        return static_cast<uint8_t>(0xF0 | (horizontal_retrace ? 0x01 : 0) | ((m_status_reads >> 1) & 1 ? 0x08 : 0));
    // Bit 7 is active low: it drops to 0 during the vertical retrace.
    if (mono && model == AdapterModel::Hercules)
        return static_cast<uint8_t>((vertical_retrace ? 0 : 0x80) | (horizontal_retrace ? 0x01 : 0) |
                                    ((m_status_reads >> 1) & 1 ? 0x08 : 0));
    return static_cast<uint8_t>((horizontal_retrace || vertical_retrace ? 0x01 : 0) | (vertical_retrace ? 0x08 : 0));
}

uint8_t Video::read_port(uint16_t port) {
    switch (port) {
        case 0x3C0: return m_attribute_index;
        case 0x3C1: return attribute_register(m_attribute_index & 0x1F);
        case 0x3C4: return m_sequencer_index;
        case 0x3C5: return m_planar.sequencer_register(m_sequencer_index);
        case 0x3CE: return m_graphics_index;
        case 0x3CF: return m_planar.graphics_register(m_graphics_index);
        case 0x3C7: return m_dac_component == 0 ? 0x00 : 0x03;
        case 0x3C8: return m_dac_write_index;
        case 0x3C9: {
            uint8_t value = m_dac[m_dac_read_index][m_dac_component];
            // After blue the index moves on by itself and wraps from 255 to 0. Reads and writes
            // have their own indexes but share this component counter, so a program has to finish
            // one entry before it switches direction.
            if (++m_dac_component == 3) {
                m_dac_component = 0;
                ++m_dac_read_index;
            }
            return value;
        }
        default: break;
    }
    uint16_t low = port & 0x0F;
    bool mono = (port & 0xFFF0) == 0x3B0;
    // The index and data pair repeats through the first eight ports: even ones act as 3D4h, odd
    // ones as 3D5h.
    if (low <= 7) {
        if (!crtc_answers(port)) return 0xFF;
        return (low & 1) ? m_crtc[m_crtc_index & 0x1F] : m_crtc_index;
    }
    if (low == 0x0A) {
        // Tested before the flip-flop is reset, so a read at the address not in use leaves it
        // alone.
        if (m_adapter->ega_class && !crtc_answers(port)) return 0xFF;
        m_attribute_flip = false;  // the status read resets the attribute controller to its index
        return read_status(mono);
    }
    if (low == 0x08 && !m_adapter->ega_class) return m_mode_control;
    return 0xFF;
}

void Video::write_port(uint16_t port, uint8_t value) {
    switch (port) {
        case 0x3C0:
            // One port for index and data, told apart by a flip-flop.
            if (!m_attribute_flip)
                m_attribute_index = value;
            else
                set_attribute_register(m_attribute_index & 0x1F, value);
            // A status read beforehand makes the order certain: after it, writing 01h and then 3Fh
            // sets palette register 1 to 3Fh.
            m_attribute_flip = !m_attribute_flip;
            return;
        case 0x3C4: m_sequencer_index = value & 0x07; return;
        case 0x3C5:
            m_planar.set_sequencer_register(m_sequencer_index, value);
            touch();
            return;
        case 0x3CE: m_graphics_index = value & 0x0F; return;
        case 0x3CF: m_planar.set_graphics_register(m_graphics_index, value); return;
        case 0x3C7:
            m_dac_read_index = value;
            m_dac_component = 0;
            return;
        case 0x3C8:
            m_dac_write_index = value;
            m_dac_component = 0;
            return;
        case 0x3C9: {
            auto& entry = m_dac[m_dac_write_index];
            // Each component is stored at once, so an entry mixes old and new parts until its
            // third write.
            entry[m_dac_component] = value & 0x3F;
            if (++m_dac_component == 3) {
                m_dac_component = 0;
                ++m_dac_write_index;
            }
            touch();
            return;
        }
        default: break;
    }
    uint16_t low = port & 0x0F;
    if (low <= 7) {
        if (!crtc_answers(port)) return;
        if (low & 1)
            set_crtc(m_crtc_index, value);
        else
            m_crtc_index = value & 0x1F;
        return;
    }
    if (m_adapter->ega_class) return;  // their mode and colour registers sit at 3C0h-3CFh
    if (low == 0x08)
        set_mode_control(value);
    else if (low == 0x09)
        set_colour_select(value);
    else if (low == 0x0F && m_adapter->model == AdapterModel::Hercules) {
        // Bit 0 only permits graphics; hercules_graphics also wants bit 1 of the mode control, so
        // a write to either port can switch the picture.
        m_hercules_config = value;
        touch();
    }
}

}  // namespace lyn::machine
