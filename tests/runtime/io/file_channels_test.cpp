// The channel table: both OPEN forms, devices, reading and writing through
// channels, positions, EOF, closing, and the errors of misuse.
#include "file_test_fixture.h"

using namespace lyn;
using namespace lyn::runtime;
using namespace lyn::runtime::io;

namespace {

using FileChannelsTest = io_testing::FileTest;

// Drives the channel table by direct calls on the fixture's run, opening with either a mode letter
// or one of these mode numbers. Data then goes through the channel, and the host file is compared,
// mostly after a close because output may still be pending before it. Failures are checked by
// number, together with the state of the channel they leave behind.
constexpr int kRandomLong = 1, kBinaryLong = 2, kInputLong = 3, kOutputLong = 4, kAppendLong = 5;

TEST_F(FileChannelsTest, WrittenTextReadsBackThenTheEndRaises62) {
    open_short(*run, 'O', 1, "DATA.TXT", 128);
    write(1, "hello\r\nworld");
    // The close writes out pending output, so it has to come before the host file is compared.
    files().close(1);
    EXPECT_EQ(get("DATA.TXT"), "hello\r\nworld");

    open_short(*run, 'i', 7, "data.txt", 128);  // letters and names in either case
    // The count is 5 + 2 + 5 = 12 characters, which leaves the position exactly at the end.
    EXPECT_EQ(read(7, 12), "hello\r\nworld");
    EXPECT_EQ(file_eof(*run, 7), -1);
    // With true as the last argument the end is reported as -1. The same call without it raises
    // the error.
    EXPECT_EQ(channel_read_char(*run, 7, true), -1);
    EXPECT_EQ(error_of([&] { channel_read_char(*run, 7); }), lyn::err::end_of_file);
}

TEST_F(FileChannelsTest, AppendWritesAtTheEndAndCreatesAbsentFiles) {
    put("LOG.TXT", "abc");
    // Channels 0 and 99 are the two ends of the valid range; the misuse test shows -1 and 100
    // refused.
    open_short(*run, 'A', 0, "LOG.TXT", 128);
    write(0, "def");
    open_short(*run, 'A', 99, "NEW.TXT", 128);
    write(99, "x");
    open_long(*run, kAppendLong, 2, "LOG2.TXT", 1024);
    write(2, "1");
    files().close_all();
    EXPECT_EQ(get("LOG2.TXT"), "1");
    EXPECT_EQ(get("LOG.TXT"), "abcdef");
    EXPECT_EQ(get("NEW.TXT"), "x");

    put("L3.TXT", "12345");
    open_long(*run, kAppendLong, 3, "L3.TXT", 1024);
    // Opening for append already moves to the end, so the position is 5 before anything is
    // written.
    EXPECT_EQ(file_loc(*run, 3), 5);
    write(3, "6");
    files().close(3);
    EXPECT_EQ(get("L3.TXT"), "123456");
}

TEST_F(FileChannelsTest, MisuseRaisesTheFileErrorsAndLeavesTheChannelClosed) {
    put("THERE.TXT", "x");
    // Channel 5 stays open through the table: the "channel in use" case needs it taken, and the
    // last case writes to it.
    open_short(*run, 'I', 5, "THERE.TXT", 128);
    struct Case {
        const char* what;
        std::function<void()> call;
        int error;
    };
    const Case cases[] = {
        {"channel 100", [&] { open_short(*run, 'O', 100, "A.TXT", 128); }, lyn::err::wrong_file_number},
        {"channel -1", [&] { open_short(*run, 'O', -1, "A.TXT", 128); }, lyn::err::wrong_file_number},
        {"channel in use", [&] { open_short(*run, 'O', 5, "A.TXT", 128); }, lyn::err::file_already_open},
        {"mode letter", [&] { open_short(*run, 'X', 6, "A.TXT", 128); }, lyn::err::open_mode_illegal},
        {"mode letter 0", [&] { open_short(*run, 0, 6, "A.TXT", 128); }, lyn::err::open_mode_illegal},
        {"missing file", [&] { open_short(*run, 'I', 6, "NONE.TXT", 128); }, -2},
        {"missing path", [&] { open_short(*run, 'O', 6, "NODIR\\A.TXT", 128); }, -3},
        {"long form missing", [&] { open_long(*run, kInputLong, 6, "NONE.TXT", 1024); }, lyn::err::access_code},
        {"long form mode 0", [&] { open_long(*run, 0, 6, "A.TXT", 1024); }, lyn::err::access_code},
        {"record length 0", [&] { open_short(*run, 'R', 6, "R.DAT", 0); }, lyn::err::random_io},
        {"write closed", [&] { write(6, "x"); }, lyn::err::file_not_opened},
        {"read closed", [&] { channel_read_char(*run, 6); }, lyn::err::file_not_opened},
        {"write 100", [&] { write(100, "x"); }, lyn::err::wrong_file_number},
        {"seek closed", [&] { file_seek(*run, 6, 0, false); }, lyn::err::file_not_opened},
        {"write read-only",
         [&] {
             // The error may come from the write itself or from the close that flushes it; the
             // case accepts either.
             write(5, "x");
             files().close(5);
         },
         -5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(c.call), c.error) << c.what;
        // Most failing opens aim at channel 6, so a half-finished open would show here and would
        // also upset the cases after it.
        EXPECT_EQ(files().channel(6).code, channel_code::kClosed) << c.what;
    }
    EXPECT_FALSE(exists("A.TXT"));
    EXPECT_FALSE(exists("R.DAT"));
    // CLOSE of a number out of range or of a closed channel does nothing.
    EXPECT_EQ(error_of([&] {
                  files().close(150);
                  files().close(6);
                  files().close(-3);
              }),
              0);
}

TEST_F(FileChannelsTest, SeekLocAndLofMoveAndReport) {
    put("P.DAT", "0123456789ABCDEFGHIJ");
    open_short(*run, 'U', 1, "P.DAT", 128);
    file_seek(*run, 1, -10, false);  // ten bytes before the end
    EXPECT_EQ(file_loc(*run, 1), 10);
    EXPECT_EQ(read(1, 1), "A");
    // True moves relative to the current position: reading "A" left it at 11, and 11 + 2 = 13.
    // With false, a negative offset counts from the end and others from the start.
    file_seek(*run, 1, 2, true);
    EXPECT_EQ(file_lof(*run, 1), 20);
    EXPECT_EQ(file_loc(*run, 1), 13);  // LOF keeps the position
    EXPECT_EQ(read(1, 1), "D");
    // Reading "D" left the position at 14, so "xy" replaces "EF" inside the file and the length
    // stays 20.
    write(1, "xy");
    EXPECT_EQ(file_lof(*run, 1), 20);
    file_seek(*run, 1, 0, false);
    EXPECT_EQ(read(1, 20), "0123456789ABCDxyGHIJ");
    // The read ended at 20, and 20 - 100 lies before the start of the file.
    EXPECT_EQ(error_of([&] { file_seek(*run, 1, -100, true); }), -25);

    open_short(*run, 'O', 2, "NEW.DAT", 128);
    write(2, "12345");
    EXPECT_EQ(file_lof(*run, 2), 5);  // pending output counts
    EXPECT_EQ(file_loc(*run, 2), 5);
    // Devices and closed channels have no position.
    open_short(*run, 'O', 3, "CON:", 128);
    // Channel 3 is an open device and channel 4 was never opened.
    for (int n : {3, 4}) {
        EXPECT_EQ(file_loc(*run, n), 0);
        EXPECT_EQ(file_lof(*run, n), 0);
        EXPECT_EQ(file_eof(*run, n), 0);
    }
    // A number out of range is reported through the result and raises nothing.
    EXPECT_EQ(file_eof(*run, 100), -2);
}

TEST_F(FileChannelsTest, EofSeesAFinalCtrlZOneCharacterEarly) {
    put("Z.TXT", std::string("ab\x1A", 3));
    // The literal is split because "\x1Ab" would be read as one hexadecimal escape that takes in
    // the b.
    put("MID.TXT", std::string("a\x1A"
                               "b",
                               3));
    put("EMPTY.TXT", "");
    open_short(*run, 'I', 1, "Z.TXT", 128);
    open_short(*run, 'I', 2, "MID.TXT", 128);
    open_short(*run, 'I', 3, "EMPTY.TXT", 128);
    EXPECT_EQ(file_eof(*run, 3), -1);
    EXPECT_EQ(read(1, 1), "a");
    // The next character is "b", so the end is not seen yet.
    EXPECT_EQ(file_eof(*run, 1), 0);
    EXPECT_EQ(read(1, 1), "b");
    // Now only the Ctrl-Z is left, and as the last character it counts as the end.
    EXPECT_EQ(file_eof(*run, 1), -1);
    EXPECT_EQ(read(1, 1), "\x1A");  // the character EOF looked at is still there
    EXPECT_EQ(read(2, 1), "a");
    // Here a "b" follows the Ctrl-Z, so it is ordinary data.
    EXPECT_EQ(file_eof(*run, 2), 0);
    EXPECT_EQ(read(2, 2),
              "\x1A"
              "b");
}

TEST_F(FileChannelsTest, DeviceNamesOpenDevicesInsteadOfFiles) {
    struct Case {
        const char* name;
        int16_t code;
    };
    // Code 0 means a file name. The colon is required, letter case is ignored, and text after the
    // colon does not matter, as "lpt4:x" shows.
    for (Case c : {Case{"CON:", -1}, Case{"vid:", -2}, Case{"Mon:", -11}, Case{"LPT1:", -3}, Case{"lpt4:x", -6},
                   Case{"COM1:", -7}, Case{"COM4:", -10}, Case{"COM5:", 0}, Case{"CON", 0}, Case{"CONFIG.SYS", 0},
                   Case{"LP", 0}})
        EXPECT_EQ(device_code(c.name), c.code) << c.name;

    open_short(*run, 'o', 1, "CON:", 128);
    write(1, "on screen");
    EXPECT_EQ(screen, "on screen");
    open_short(*run, 'o', 2, "lpt1:", 128);
    write(2, "to paper");
    // Closing the printer channel comes first so that its text has reached the host file.
    files().close(2);
    EXPECT_EQ(slurp(config.lpt_files[0]), "to paper");
    EXPECT_EQ(files().channel(1).code, channel_code::kCon);
    EXPECT_FALSE(exists("CON"));
    // A device name does not get round the check for a channel already in use.
    EXPECT_EQ(error_of([&] { open_short(*run, 'o', 1, "VID:", 128); }), lyn::err::file_already_open);
}

TEST_F(FileChannelsTest, LongFormBuffersByLenAndReadsWhatItWrote) {
    open_long(*run, kOutputLong, 1, "OUT.TXT", 0);  // LEN 0: no buffering
    write(1, "now");
    EXPECT_EQ(get("OUT.TXT"), "now");
    open_long(*run, kOutputLong, 2, "BUF.TXT", 1024);
    write(2, "later");
    // Five characters fit in the 1024-byte buffer, so the file stays empty until the close.
    EXPECT_EQ(get("BUF.TXT"), "");
    files().close_all();
    EXPECT_EQ(get("BUF.TXT"), "later");

    open_long(*run, kInputLong, 3, "BUF.TXT", 1024);
    EXPECT_EQ(read(3, 5), "later");
    open_long(*run, kBinaryLong, 4, "BIN.DAT", 1024);  // created when absent
    write(4, "b");
    files().close_all();
    EXPECT_EQ(get("BIN.DAT"), "b");
}

TEST_F(FileChannelsTest, SharingModesDecideWhetherASecondOpenSucceeds) {
    put("S.DAT", "s");
    // The sharing clause is combined with the mode number: binary shared is 2 | 32 = 34, input
    // with lock write is 3 | 96 = 99.
    constexpr int kShared = 32, kLockWrite = 96;
    open_long(*run, kBinaryLong | kShared, 1, "S.DAT", 1024);
    open_long(*run, kBinaryLong | kShared, 2, "S.DAT", 1024);
    files().close_all();
    open_long(*run, kBinaryLong, 1, "S.DAT", 1024);  // no clause: deny read and write
    EXPECT_EQ(error_of([&] { open_long(*run, kBinaryLong | kShared, 2, "S.DAT", 1024); }), lyn::err::access_code);
    files().close_all();
    open_long(*run, kInputLong | kLockWrite, 1, "S.DAT", 1024);
    // Channel 1 denies only writing, so a second reader gets in, while the output open below needs
    // write access and is refused.
    EXPECT_EQ(error_of([&] { open_long(*run, kInputLong | kShared, 2, "S.DAT", 1024); }), 0);
    EXPECT_EQ(error_of([&] { open_long(*run, kOutputLong | kShared, 3, "S.DAT", 1024); }), lyn::err::access_code);
}

TEST_F(FileChannelsTest, SixteenRandomFilesAtMostAndAFailedOpenLeavesNothingOpen) {
    ASSERT_TRUE(dos().set_handle_count(40).ok());  // 20 handles would run out first
    for (int n = 0; n < kRandomSlots; ++n) open_short(*run, 'R', n, "R" + std::to_string(n) + ".DAT", 10);
    // Both OPEN forms draw on the same random slots, so the long form fails once the short form
    // has taken them all.
    EXPECT_EQ(error_of([&] { open_long(*run, kRandomLong, 20, "MORE.DAT", 10); }), lyn::err::random_io);
    EXPECT_EQ(files().channel(20).code, channel_code::kClosed);
    files().close(3);
    open_short(*run, 'R', 20, "MORE.DAT", 10);  // the freed slot is taken again
    EXPECT_EQ(files().random(20).record_length, 10);
    close_all_files(*run);
    for (int n = 0; n < kChannels; ++n) EXPECT_EQ(files().channel(n).code, channel_code::kClosed);
}

}  // namespace
