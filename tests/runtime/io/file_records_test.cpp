// Random records, memory transfers through channels and whole files, and region locks.
#include "file_test_fixture.h"

#include "machine/machine.h"

using namespace lyn;
using namespace lyn::runtime;
using namespace lyn::runtime::io;

namespace {

// Covers random records, block transfers between memory and files, and region locks, by direct
// calls on the run. Record calls name no channel: fields are bound to an open random file, the
// channel is selected, and position, put and get then work on that selection. Each put or get also
// moves on to the next record, so a test that wants the same record again must set its position
// again.
class RecordsTest : public io_testing::FileTest {
protected:
    // OPEN "R", #1, name, 10 with fields of 4, 4 and 2 bound to a$, b$, c$.
    void open_three_fields(const std::string& a, const std::string& b, const std::string& c) {
        open_short(*run, 'R', 1, "REC.DAT", 10);
        va = string_var(a);
        vb = string_var(b);
        vc = string_var(c);
        // Starting the field list chooses the channel; the calls that follow add fields in record
        // order, and 4 + 4 + 2 uses up the 10 bytes.
        field_start(*run, 1);
        field_string(*run, 4, va);
        field_string(*run, 4, vb);
        field_string(*run, 2, vc);
        record_select(*run, 1);
    }
    // These are descriptor addresses, so a field follows its variable when the string is assigned
    // anew.
    FarPtr va, vb, vc;
    static constexpr FarPtr kMemory{0, 0x6000};
};

TEST_F(RecordsTest, PutWritesTheRecordAtItsNumberAndGetReadsItBack) {
    open_three_fields("abcd", "efgh", "ij");
    record_position(*run, 3);
    record_put(*run);
    record_position(*run, 0);
    // Only a$ changes after the fields were bound; the next put picks up "0000" and repeats the
    // other two fields.
    strings->assign(va, reinterpret_cast<const uint8_t*>("0000"), 4);
    record_put(*run);
    files().close(1);
    std::string bytes = get("REC.DAT");
    ASSERT_EQ(bytes.size(), 40u);  // the record lands at byte 30 with base 0
    EXPECT_EQ(bytes.substr(30), "abcdefghij");
    EXPECT_EQ(bytes.substr(0, 10), "0000efghij");

    // Opening again for random access keeps the file. The placeholders have the exact field
    // lengths, as a string of another length makes the transfer fail.
    open_three_fields("....", "....", "..");
    record_position(*run, 3);
    record_get(*run);
    EXPECT_EQ(string_of(va) + string_of(vb) + string_of(vc), "abcdefghij");
    EXPECT_EQ(error_of([&] { record_get(*run); }), lyn::err::end_of_file);  // record 4 is past the end
    record_position(*run, 0);
    record_get(*run);
    record_get(*run);  // without RECORD the next record follows: the gap reads as zeros
    EXPECT_EQ(string_of(va), std::string(4, '\0'));
}

TEST_F(RecordsTest, RecordBaseOneStartsAtRecordOne) {
    open_three_fields("abcd", "efgh", "ij");
    files().record_base = 1;
    record_position(*run, 3);
    record_put(*run);
    // With base 1, record 3 covers bytes 20 to 29, so the position after the put is 30.
    EXPECT_EQ(file_loc(*run, 1), 30);
    // Record 0 lies below the base and is refused when the position is set, before any transfer.
    EXPECT_EQ(error_of([&] { record_position(*run, 0); }), lyn::err::random_io);
    files().close(1);
    EXPECT_EQ(get("REC.DAT").substr(20), "abcdefghij");
}

TEST_F(RecordsTest, FieldsAtMemoryAndRecordsLongerThanTheTransferBuffer) {
    open_short(*run, 'R', 2, "BIG.DAT", 1000);
    field_start(*run, 2);
    field_memory(*run, 1000, kMemory);
    std::string pattern;
    // Letters repeat every 26 bytes, so pieces written in the wrong order or place would nearly
    // always show.
    for (int k = 0; k < 1000; ++k) pattern.push_back(static_cast<char>('A' + k % 26));
    m->memory().write_block(kMemory.linear(), pattern.data(), 1000);
    record_select(*run, 2);
    record_position(*run, 1);
    record_put(*run);
    // Memory is cleared so that the comparison can only succeed with bytes brought back from the
    // file.
    m->memory().fill(kMemory.linear(), 0, 1000);
    // The put moved on to record 2, so the position must go back to 1.
    record_position(*run, 1);
    record_get(*run);
    std::string back(1000, '\0');
    m->memory().read_block(kMemory.linear(), back.data(), 1000);
    EXPECT_EQ(back, pattern);
    files().close(2);
    EXPECT_EQ(get("BIG.DAT").substr(1000), pattern);
}

TEST_F(RecordsTest, RandomFileMisuseRaises90) {
    put("SEQ.TXT", "x");
    open_short(*run, 'I', 3, "SEQ.TXT", 128);
    open_three_fields("abcd", "efgh", "ijk");  // c$ is one longer than its field
    // Binding the overlong string was accepted; the mismatch is found only at the transfer.
    EXPECT_EQ(error_of([&] { record_get(*run); }), lyn::err::random_io);
    EXPECT_EQ(error_of([&] { record_put(*run); }), lyn::err::random_io);
    EXPECT_EQ(error_of([&] { field_start(*run, 3); }), lyn::err::random_io);       // not random
    EXPECT_EQ(error_of([&] { field_start(*run, 4); }), lyn::err::random_io);       // closed
    EXPECT_EQ(error_of([&] { field_string(*run, 1, va); }), lyn::err::random_io);  // past the record

    open_short(*run, 'R', 5, "W.DAT", 100);
    field_start(*run, 5);
    EXPECT_EQ(error_of([&] { field_memory(*run, 0, kMemory); }), lyn::err::random_io);
    EXPECT_EQ(error_of([&] { field_memory(*run, -1, kMemory); }), lyn::err::random_io);
    // One-byte fields use up the field count long before the 100 bytes, so the next failure is due
    // to the count and not the length.
    for (int k = 0; k < kFieldsPerRecord; ++k) field_memory(*run, 1, kMemory);
    EXPECT_EQ(error_of([&] { field_memory(*run, 1, kMemory); }), lyn::err::random_io);  // the 22nd
    record_select(*run, 5);
    // A transfer needs fields that cover the whole record, not just some of it.
    EXPECT_EQ(error_of([&] { record_get(*run); }), lyn::err::random_io);  // 21 of 100 bytes
    // Selecting a sequential channel is accepted; the put after it is what fails.
    record_select(*run, 3);
    EXPECT_EQ(error_of([&] { record_put(*run); }), lyn::err::random_io);
    EXPECT_EQ(error_of([&] { record_select(*run, 100); }), lyn::err::wrong_file_number);
}

TEST_F(RecordsTest, BsaveAndBloadRoundTripAndFailWith88) {
    std::string image;
    // As 7 is odd, k * 7 runs through all 256 byte values, including zero and Ctrl-Z, so any text
    // handling would damage the image.
    for (int k = 0; k < 3000; ++k) image.push_back(static_cast<char>(k * 7));
    m->memory().write_block(kMemory.linear(), image.data(), 3000);
    file_bsave(*run, "IMAGE.BIN", kMemory, 3000);
    EXPECT_EQ(get("IMAGE.BIN"), image);
    FarPtr other{0, 0x7000};
    file_bload(*run, "IMAGE.BIN", other);
    std::string back(3000, '\0');
    m->memory().read_block(other.linear(), back.data(), 3000);
    EXPECT_EQ(back, image);
    file_bsave(*run, "EMPTY.BIN", kMemory, 0);
    EXPECT_EQ(get("EMPTY.BIN"), "");

    EXPECT_EQ(error_of([&] { file_bload(*run, "NONE.BIN", other); }), lyn::err::bsave_bload);
    // A bad path gives the same error as a missing file here, unlike OPEN with its separate
    // numbers.
    EXPECT_EQ(error_of([&] { file_bsave(*run, "NODIR\\X.BIN", kMemory, 10); }), lyn::err::bsave_bload);
}

TEST_F(RecordsTest, BputAndBgetMoveMemoryThroughAChannel) {
    m->memory().write_block(kMemory.linear(), "0123456789", 10);
    open_short(*run, 'O', 1, "B.DAT", 128);
    file_bput(*run, 1, kMemory, 10);
    // Only the low 16 bits count: 0x10003 becomes 3, which adds "012" after the first ten bytes.
    file_bput(*run, 1, kMemory, 0x10003);  // counts are below 65,536
    files().close(1);
    EXPECT_EQ(get("B.DAT"), "0123456789012");

    put("BIG.DAT", std::string(40000, 'q') + "end");
    open_short(*run, 'I', 2, "BIG.DAT", 128);
    // The count is above 32,767, so it would go wrong if handled as a signed 16-bit number.
    file_bget(*run, 2, FarPtr{0, 0x7000}, 40003);
    EXPECT_EQ(m->memory().read8(FarPtr{0, 0x7000} + 39999), 'q');
    // The "q" bytes fill offsets 0 to 39,999 and "end" follows, so its last letter is at 40,002.
    EXPECT_EQ(m->memory().read8(FarPtr{40002, 0x7000}), 'd');
    EXPECT_EQ(error_of([&] { file_bget(*run, 2, kMemory, 1); }), lyn::err::end_of_file);
    EXPECT_EQ(error_of([&] { file_bput(*run, 9, kMemory, 1); }), lyn::err::file_not_opened);
}

TEST_F(RecordsTest, LocksKeepRegionsApartUntilUnlocked) {
    put("L.DAT", std::string(100, 'x'));
    // Both opens must share the file, or the second would fail before any lock is tried.
    constexpr int kBinaryShared = 2 | 32;
    open_long(*run, kBinaryShared, 1, "L.DAT", 1024);
    open_long(*run, kBinaryShared, 2, "L.DAT", 1024);
    EXPECT_EQ(file_lock(*run, 1, 10, 20, false), 0);
    // Channel 1 holds bytes 10 to 29 and this asks for 25 to 34. The conflict comes back as a
    // result; it is not raised.
    EXPECT_EQ(file_lock(*run, 2, 25, 10, false), machine::dos_error::kLockViolation);
    // Bytes 30 to 39 begin right after the locked region, so the two only touch.
    EXPECT_EQ(file_lock(*run, 2, 30, 10, false), 0);
    EXPECT_EQ(file_lock(*run, 1, 10, 20, true), 0);
    EXPECT_EQ(file_lock(*run, 2, 0, 10, false), 0);
    EXPECT_EQ(error_of([&] { file_lock(*run, 3, 0, 1, false); }), lyn::err::file_not_opened);
}

}  // namespace
