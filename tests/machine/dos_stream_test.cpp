// The buffered stream over DOS handles: modes, lines, mixed reading and
// writing at one position, and failures as DOS codes.
#include "machine/dos_stream.h"

#include "dos_test_fixture.h"

using namespace lyn::machine;
using lyn::machine::testing::DosDrive;

namespace {

// The tests open DosStream objects on the fixture's drive and check what they return and what
// reaches the host file. A stream keeps a buffer over a DOS handle, so its own position can differ
// from that of the handle, and the tests vary the buffer size to bring this out. Written data is
// compared on the host after close().
class DosStreams : public DosDrive {};

TEST_F(DosStreams, LinesAreReadAsFgetsReadsThem) {
    put("CFG.TXT", "first line\r\nsecond\n\nlast without end");
    // The sizes cover a buffer holding the whole file, one shorter than a line, and none at all;
    // the pieces read must be the same.
    for (size_t buffer : {size_t{4096}, size_t{3}, size_t{0}}) {
        DosStream in(dos(), buffer);
        ASSERT_EQ(in.open("cfg.txt", DosStream::Mode::Read), 0);
        // Eight bytes hold seven characters and the terminator, so "first line" with its CR LF
        // comes back as "first l" and "ine\r\n".
        char line[8];
        std::string got;
        while (in.read_line(line, sizeof line)) got += std::string(line) + "|";
        EXPECT_EQ(got, "first l|ine\r\n|second\n|\n|last wi|thout e|nd|") << buffer;
        EXPECT_TRUE(in.eof());
        EXPECT_EQ(in.close(), 0);
    }
}

TEST_F(DosStreams, ModesCreateTruncateAppendAndRefuse) {
    DosStream s(dos());
    EXPECT_EQ(s.open("MISSING.TXT", DosStream::Mode::Read), dos_error::kFileNotFound);
    EXPECT_EQ(s.open("MISSING.TXT", DosStream::Mode::ReadWrite), dos_error::kFileNotFound);
    ASSERT_EQ(s.open("out.txt", DosStream::Mode::Write), 0);
    EXPECT_EQ(s.write("12345", 5), 0);
    EXPECT_EQ(s.close(), 0);
    ASSERT_EQ(s.open("OUT.TXT", DosStream::Mode::Append), 0);
    EXPECT_EQ(s.tell(), 5u);
    s.write("678", 3);
    EXPECT_EQ(s.seek(0, 0), 0);
    s.write("9", 1);  // append writes at the end wherever the stream stood
    s.close();
    EXPECT_EQ(get("OUT.TXT"), "123456789");
    // Opening for writing empties the file even though nothing is written.
    ASSERT_EQ(s.open("OUT.TXT", DosStream::Mode::Write), 0);
    s.close();
    EXPECT_EQ(get("OUT.TXT"), "");
    ASSERT_EQ(s.open("NEW.DAT", DosStream::Mode::Append), 0);
    s.close();
    EXPECT_TRUE(exists("NEW.DAT"));
    EXPECT_EQ(s.open("NODIR\\X.TXT", DosStream::Mode::Write), dos_error::kPathNotFound);
    // The failed open leaves the stream without a handle.
    EXPECT_EQ(s.write("x", 1), dos_error::kInvalidHandle);
}

TEST_F(DosStreams, ReadingAndWritingShareOnePosition) {
    put("R.DAT", "abcdefghij");
    DosStream s(dos(), 4);
    ASSERT_EQ(s.open("R.DAT", DosStream::Mode::ReadWrite), 0);
    EXPECT_EQ(s.get_char(), 'a');
    EXPECT_EQ(s.get_char(), 'b');
    s.unget_char('b');
    // One of the two characters read was put back, so the position is 1, however far the buffer
    // has read ahead.
    EXPECT_EQ(s.tell(), 1u);
    EXPECT_EQ(s.write("XY", 2), 0);  // lands at 1, not after the read-ahead
    EXPECT_EQ(s.tell(), 3u);
    EXPECT_EQ(s.get_char(), 'd');
    EXPECT_EQ(s.seek(-2, 2), 0);
    char tail[4] = {};
    EXPECT_EQ(s.read(tail, 4), 2u);
    EXPECT_EQ(std::string(tail, 2), "ij");
    EXPECT_TRUE(s.eof());
    // From 10, a move of -20 would end before the start. The seek is refused and the position
    // stays at 10.
    EXPECT_EQ(s.seek(-20, 1), dos_error::kSeekError);
    EXPECT_EQ(s.tell(), 10u);
    EXPECT_EQ(s.seek(2, 0), 0);
    char big[8];
    // The file has 10 bytes, so eight bytes from position 2 reach exactly to its end.
    EXPECT_EQ(s.read(big, 8), 8u);  // larger than the buffer: read straight through
    EXPECT_EQ(std::string(big, 8), "Ydefghij");
    s.close();
    EXPECT_EQ(get("R.DAT"), "aXYdefghij");
}

TEST_F(DosStreams, SharingModesReachTheOpen) {
    put("LOCKED.DAT", "l");
    DosStream a(dos()), b(dos());
    ASSERT_EQ(a.open("LOCKED.DAT", DosStream::Mode::ReadWrite, dos_open::kDenyAll), 0);
    EXPECT_EQ(b.open("LOCKED.DAT", DosStream::Mode::Read, dos_open::kDenyNone), dos_error::kSharingViolation);
    a.close();
    EXPECT_EQ(b.open("LOCKED.DAT", DosStream::Mode::Read, dos_open::kDenyNone), 0);
}

}  // namespace
