// Recorded sessions: the file format, its refusals, and a replay holding the
// machine's clock to the recording.
#include "machine/session_recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "machine_test_support.h"

namespace lyn::machine {
namespace {

namespace fs = std::filesystem;

// Half a second before the new year. Twenty ticks at the PC's rate of about 18.2 a second last
// some 1.1 seconds, enough to carry the replay test across midnight into 2027.
constexpr int64_t kStart = 1798761599000 + 500;  // 2026-12-31 23:59:59.500

// Fields that are not set here, such as the mouse position, keep the defaults of HostEvent. A code
// of 0 with ctrl_break set describes a Break that carries no key code.
HostEvent key(uint16_t code, uint8_t shift = 0, bool ctrl_break = false) {
    HostEvent e;
    e.kind = HostEvent::Kind::Key;
    e.bios_key = code;
    e.shift_flags = shift;
    e.ctrl_break = ctrl_break;
    return e;
}

// Reading empties the buffer: pop puts the next key in k until it returns false. A second call
// therefore shows just the keys that have arrived since the first.
std::vector<uint16_t> buffered_keys(Machine& m) {
    std::vector<uint16_t> keys;
    for (uint16_t k; m.bios().keyboard().pop(k);) keys.push_back(k);
    return keys;
}

TEST(SessionRecording, WhatIsWrittenReadsBackTheSame) {
    // The process id in the name keeps test processes that run at the same time from writing to
    // one file.
    const fs::path file = fs::temp_directory_path() / ("lyn-rec-" + std::to_string(::getpid()) + ".txt");
    HostEvent mouse;
    mouse.kind = HostEvent::Kind::Mouse;
    mouse.mouse_x = 639;
    mouse.mouse_y = 7;
    mouse.mouse_buttons = 5;
    HostEvent keyup;
    keyup.kind = HostEvent::Kind::KeyUp;
    keyup.shift_flags = 0x83;
    HostEvent close;
    close.kind = HostEvent::Kind::Close;
    // Ticks may repeat but not go back, so the two events at tick 0 check that equal ticks are
    // accepted and keep their order.
    const std::vector<RecordedEvent> events{
        {0, key(0x1E61, 0x20)}, {0, keyup}, {3, key(0, 0x04, true)}, {9, mouse}, {40, close}};
    // The format is made of lines, so a space, a backslash and a newline inside an argument must
    // come back without splitting or changing it.
    const std::vector<std::string> args{"--adapter=ega", "+MY PROG.LST", "back\\slash\nnewline"};
    std::string bytes(200, '\0');
    // Multiples of 7 modulo 256 do not repeat within 200 bytes, so the data mixes many values: a
    // zero at i = 0, bytes above 127 from i = 19, and a newline at i = 38 (266 - 256 = 10).
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    // The second file has no bytes at all, yet its entry must still come back.
    const std::vector<RecordedFile> files{{"DIR/PROG.LYN", bytes}, {"EMPTY.LST", ""}};
    {
        // The inner block ends the writer's life before the file is read back and removed.
        RecordingWriter writer(file.string(), kStart, args, files);
        for (const auto& e : events) writer.write(e);
        writer.close();
    }
    SessionRecording rec = read_recording(file.string());
    // The recording is in memory by now. Removing the file here means that a failed ASSERT below,
    // which leaves the test at once, does not leave it behind.
    fs::remove(file);
    EXPECT_EQ(rec.start_ms, kStart);
    EXPECT_EQ(rec.args, args);
    EXPECT_EQ(rec.files, files);
    // The loop below indexes rec.events by the size of events, so a difference in length has to
    // stop the test here.
    ASSERT_EQ(rec.events.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        // All fields are compared whatever the kind, so a key event must also come back with its
        // mouse fields at their defaults.
        const HostEvent& want = events[i].event;
        const HostEvent& got = rec.events[i].event;
        EXPECT_EQ(rec.events[i].tick, events[i].tick);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.bios_key, want.bios_key);
        EXPECT_EQ(got.shift_flags, want.shift_flags);
        EXPECT_EQ(got.ctrl_break, want.ctrl_break);
        EXPECT_EQ(got.mouse_x, want.mouse_x);
        EXPECT_EQ(got.mouse_y, want.mouse_y);
        EXPECT_EQ(got.mouse_buttons, want.mouse_buttons);
    }
}

TEST(SessionRecording, RefusesDamagedAndUnknownFilesSayingWhere) {
    const std::string head = "lyn-recording 1\nstart 2027-01-01 10:00:00.000\n";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "R is not a lyn recording"},
        {"PRINT 1\n", "R is not a lyn recording"},
        {"lyn-recording 2\nstart 2027-01-01 10:00:00.000\n",
         "R: recording format version 2 is not known (this lyn reads version 1)"},
        {head + "event 1 key 1E61 00\nevent 2 key 30", "R:4: damaged recording: the line is cut off"},
        {head + "event 5 key 1E61 00\nevent 4 key 1E61 00\n", "R:4: damaged recording: the ticks go back"},
        {head + "event 1 key 1E61\n", "R:3: damaged recording: bad event"},
        {head + "event 1 key 1E61 00 extra\n", "R:3: damaged recording: bad event"},
        {head + "event 1 key 1E61X 00\n", "R:3: damaged recording: bad event"},
        {head + "event 1 jump\n", "R:3: damaged recording: bad event"},
        {head + "event -1 close\n", "R:3: damaged recording: bad event"},
        {head + "event 1 mouse 10 10 9\n", "R:3: damaged recording: bad event"},
        {head + "speed 2\n", "R:3: damaged recording: unknown line"},
        {head + "data 00\n", "R:3: damaged recording: bad file data"},
        {head + "file A.LST\ndata 0G\n", "R:4: damaged recording: bad file data"},
        {head + "file A.LST\ndata 012\n", "R:4: damaged recording: bad file data"},
        {"lyn-recording 1\nstart 2027-13-01 10:00:00.000\n", "R:2: damaged recording: bad start time"},
        {"lyn-recording 1\nevent 1 close\n", "R: damaged recording: no start time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The second argument is the name that messages put in front, here R. Returning
            // without an exception counts as a failure.
            parse_recording(c.text, "R");
            ADD_FAILURE() << "accepted";
        } catch (const RecordingError& e) {
            // The whole text is compared, so a change to the wording or to the reported line
            // number needs a change in the table.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(SessionRecording, AnUnwritableFileIsAClearError) {
    try {
        RecordingWriter writer("/nonexistent-dir/rec.txt", kStart, {});
        ADD_FAILURE() << "opened";
    } catch (const RecordingError& e) {
        // Only this part of the message is required, which leaves room for other text around it.
        EXPECT_NE(std::string(e.what()).find("cannot write /nonexistent-dir/rec.txt"), std::string::npos);
    }
}

// The machine's time stops at each recorded event's tick until the event is
// taken, and the clock reads the recorded start whatever the host's time is.
TEST(SessionReplay, HoldsTheClockAtEachEventUntilItIsTaken) {
    MachineConfig config;
    config.clock_start_ms = kStart;
    Machine m(config);
    testing::ScriptedHost screen;
    screen.end_when_empty = false;
    // Two keys share tick 3, which shows that events of one tick are taken in separate rounds. The
    // third is seven ticks later.
    ReplayPort port(screen, m.clock(), {{3, key(0x1E61)}, {3, key(0x3062)}, {10, key(0x2E63)}});
    m.set_host(&port);

    LocalDateTime d = m.clock().now();
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.second, 59);
    EXPECT_EQ(d.hundredths, 50);
    const uint32_t start_count = m.memory().read32(bda::kTickCount);

    // Twenty ticks are asked for but the clock stops at 3. The other 17 are not dropped: the
    // service calls below run them as the events are taken, until the clock reads 20.
    m.advance_ticks(20);
    EXPECT_EQ(m.clock().ticks(), 3u);  // the first key is taken at its tick; the second waits for the next round
    EXPECT_EQ(buffered_keys(m), (std::vector<uint16_t>{0x1E61}));
    m.service();
    EXPECT_EQ(m.clock().ticks(), 3u);
    m.service();
    EXPECT_EQ(m.clock().ticks(), 10u);
    // The first key was popped above, so just the two later ones are left, in recorded order.
    EXPECT_EQ(buffered_keys(m), (std::vector<uint16_t>{0x3062, 0x2E63}));
    m.service();
    EXPECT_EQ(m.clock().ticks(), 20u);  // no event is left to hold it
    // The tick count goes on from the recorded time across midnight.
    const uint32_t count = m.memory().read32(bda::kTickCount);
    // The BIOS count starts again from 0 at midnight. A smaller value than at the start therefore
    // shows that the day changed, where a count that simply ran on would be larger.
    EXPECT_LT(count, start_count);
    EXPECT_EQ(m.clock().now().year, 2027);
}

}  // namespace
}  // namespace lyn::machine
