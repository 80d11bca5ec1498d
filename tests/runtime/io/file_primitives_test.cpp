// The file family through the run loop: argument order on the value stack, the
// dispatcher's operations, errors ending the run, and END closing every file.
#include "file_test_fixture.h"

#include "machine/machine.h"

using namespace lyn;
using namespace lyn::runtime;
namespace tk = lyn::tokens::tok;
namespace fio = lyn::runtime::io;

namespace {

// Runs file primitives as threaded code. A test queues pushes and operations in the order the run
// will execute them, calls go, and then checks the outcome. Numeric results are stored into long
// variables by the code itself and read back from memory afterwards; file results are read from
// the host directory. Since queuing executes nothing, memory filled at any point before go is seen
// by every queued operation.
class FilePrimitivesTest : public io_testing::FileTest {
protected:
    static constexpr FarPtr kMemory{0, 0x6000};
    int32_t long_var(int n) {
        // A long takes four bytes, so variable 2 is at offset 8, the same offset that store_long
        // puts into the code.
        return static_cast<int32_t>(m->memory().read32(store->storage_area(1) + static_cast<uint16_t>(n * 4)));
    }
    void store_long(int n) { op(tk::store_long, {static_cast<uint16_t>(n * 4), 0}); }
    void open(int32_t mode, int32_t n, const std::string& name, int32_t length) {
        int32(mode);
        int32(n);
        // The name is passed as the far address of its string descriptor, pushed as one 32-bit
        // value.
        far(string_var(name));
        int32(length);
        op(tk::open);
    }
    // OP n: [4][n][0][dispatch]
    void operation(int32_t n) {
        int32(n);
        op(tk::dispatch);
    }
};

TEST_F(FilePrimitivesTest, OpenBputAndEndLeaveTheBytesInTheFile) {
    m->memory().write_block(kMemory.linear(), "abcdef", 6);
    open('O', 1, "OUT.TXT", 128);
    int32(1);
    op(tk::select_channel);
    far(kMemory);
    // Five of the six bytes in memory are sent, so the "f" must not appear in the file.
    int32(5);
    op(tk::bput);
    // No close is queued: the end of the program has to flush and close channel 1.
    op(tk::end_program);
    RunOutcome out = go();
    EXPECT_EQ(out.end, RunEnd::Ended);
    EXPECT_EQ(get("OUT.TXT"), "abcde");
    EXPECT_EQ(files().channel(1).code, fio::channel_code::kClosed);
}

TEST_F(FilePrimitivesTest, LongFormThenPositionFunctions) {
    put("IN.DAT", "0123456789");
    // A mode in the second byte selects the long form, here 3 << 8 = 768. The short form has its
    // letter in the low byte.
    open(3 << 8, 2, "IN.DAT", 1024);  // OPEN ... FOR INPUT AS #2
    int32(2);
    op(tk::select_channel);
    // Seek takes only the offset from the stack and uses the selected channel. From the end, 10 -
    // 4 = 6, the position stored below.
    int32(-4);
    op(tk::seek);
    int32(2);
    op(tk::file_loc);
    store_long(0);
    int32(2);
    op(tk::file_lof);
    store_long(1);
    int32(2);
    op(tk::inp_word);  // "67", low byte first
    store_long(2);
    int32(2);
    // The word read moved the position from 6 to 8, still short of 10, so the result is 0.
    op(tk::file_eof);
    store_long(3);
    int32(2);
    op(tk::file_handle);
    store_long(4);
    RunOutcome out = go();
    ASSERT_EQ(out.end, RunEnd::Ended) << out.error;
    EXPECT_EQ(long_var(0), 6);
    EXPECT_EQ(long_var(1), 10);
    EXPECT_EQ(long_var(2), '6' | ('7' << 8));
    EXPECT_EQ(long_var(3), 0);
    EXPECT_GE(long_var(4), 5);  // a DOS handle after the standard five
}

TEST_F(FilePrimitivesTest, FieldAndPutRecordTakeTheirOperandsInTokenOrder) {
    open('R', 1, "R.DAT", 6);
    int32(1);
    op(tk::field);
    // The length goes below the address for both kinds of field, and 4 + 2 fills the record of 6
    // bytes.
    int32(4);
    far(string_var("abcd"));
    op(tk::field_as);
    int32(2);
    far(kMemory);
    op(tk::field_at);
    m->memory().write_block(kMemory.linear(), "ef", 2);
    operation(1);  // OPTION ..., 1: records from 1
    int32(1);
    op(tk::record_channel);
    int32(2);
    op(tk::record_number);
    // Put has no operands of its own and relies on the channel and record number set just before.
    op(tk::put_record);
    int32(1);
    op(tk::close_channel);
    RunOutcome out = go();
    ASSERT_EQ(out.end, RunEnd::Ended) << out.error;
    // With records counted from 1, record 2 starts at (2 - 1) * 6 = 6, which leaves six zero bytes
    // in front.
    EXPECT_EQ(get("R.DAT"), std::string(6, '\0') + "abcdef");
}

TEST_F(FilePrimitivesTest, RenameTakesTheOldNameFirstAndNamesTemporariesAreReleased) {
    put("OLD.TXT", "x");
    // A temporary has no variable to own it, so the primitive that consumes the name must release
    // it. The zeroed descriptor checked at the end shows that it did.
    FarPtr temporary = strings->allocate_temporary(7);
    std::memcpy(strings->chars(temporary), "OLD.TXT", 7);
    far(temporary);
    far(string_var("NEW.TXT"));
    op(tk::rename);
    RunOutcome out = go();
    ASSERT_EQ(out.end, RunEnd::Ended) << out.error;
    EXPECT_TRUE(exists("NEW.TXT"));
    EXPECT_FALSE(exists("OLD.TXT"));
    EXPECT_EQ(m->memory().read32(temporary), 0u);
}

TEST_F(FilePrimitivesTest, FailuresEndTheRunWithTheirNumbers) {
    struct Case {
        const char* what;
        std::function<void()> build;
        int error;
    };
    const Case cases[] = {
        {"open channel 100", [&] { open('O', 100, "A.TXT", 128); }, lyn::err::wrong_file_number},
        {"select closed",
         [&] {
             int32(3);
             op(tk::select_channel);
         },
         lyn::err::file_not_opened},
        {"kill missing",
         [&] {
             far(string_var("NONE.TXT"));
             op(tk::kill);
         },
         -2},
        {"flush 100",
         [&] {
             // The channel number lies below the operation number, which the dispatcher takes from
             // the top.
             int32(100);
             operation(11);
         },
         lyn::err::wrong_file_number},
        {"unknown operation", [&] { operation(200); }, -1},
        {"negative operation", [&] { operation(-5); }, -1},
        {"lock closed",
         [&] {
             // Operands are channel, offset and length, in that order, followed by the operation
             // number.
             int32(4);
             int32(0);
             int32(1);
             operation(12);
         },
         lyn::err::file_not_opened},
    };
    for (const Case& c : cases) {
        // The code buffer is not emptied by go, so without this the previous case would run again
        // first and end the run with its own error.
        code.clear();
        c.build();
        RunOutcome out = go();
        EXPECT_EQ(out.end, RunEnd::Error) << c.what;
        EXPECT_EQ(out.error, c.error) << c.what;
    }
}

TEST_F(FilePrimitivesTest, FlushAndLockOperationsWorkOnOpenFiles) {
    m->memory().write8(kMemory, 'z');
    open('O', 1, "F.TXT", 128);
    int32(1);
    op(tk::select_channel);
    far(kMemory);
    int32(1);
    op(tk::bput);
    int32(1);
    operation(11);  // FLUSH #1
    int32(1);
    int32(0);
    int32(1);
    operation(9);  // LOCK(#1, 0, 1)
    // Operation 9 leaves a result on the stack, which is taken off here; 0 means the lock was
    // granted.
    store_long(0);
    int32(1);
    int32(0);
    int32(1);
    operation(13);  // UNLOCK #1, 0, 1
    RunOutcome out = go();
    ASSERT_EQ(out.end, RunEnd::Ended) << out.error;
    EXPECT_EQ(long_var(0), 0);
}

TEST_F(FilePrimitivesTest, FlushWritesThePendingOutputAtOnce) {
    m->memory().write8(kMemory, 'z');
    open('O', 1, "F.TXT", 128);
    int32(1);
    op(tk::select_channel);
    far(kMemory);
    int32(1);
    op(tk::bput);
    int32(1);
    operation(11);
    int32(0);
    operation(200);  // stops the run before END closes the file
    // The outcome is ignored because the run is meant to end in an error; only the file's contents
    // matter.
    go();
    EXPECT_EQ(get("F.TXT"), "z");
}

}  // namespace
