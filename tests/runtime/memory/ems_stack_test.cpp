// The EMS stack's page bookkeeping: header placement at page ends, pages given
// back on removal, the exit's release, and a store taken up by a later machine.
#include <gtest/gtest.h>

#include <filesystem>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/memory/ems_stack.h"

namespace lyn::runtime::memory {
namespace {

constexpr uint32_t kPage = EmsStack::kPageBytes;

TEST(EmsStackTest, DataEndingAtAPageEndPutsTheNextHeaderOnANewPage) {
    machine::Machine m;
    EmsStack s(m);
    s.start();
    ASSERT_TRUE(s.present());
    // The base record ends at 32; this one's data run exactly to the page end.
    s.start_record(kPage - 64, 1, "fill");
    EXPECT_EQ(s.top().place.offset, 32);
    s.start_record(4, 1, "next");
    EXPECT_EQ(s.top().place.offset, 0);
    EXPECT_EQ(s.top().entry, 1);
    // Fewer than 48 bytes left after a record also start a new page.
    s.start_record(kPage - 32 - 40, 1, "");
    s.start_record(1, 1, "");
    EXPECT_EQ(s.top().place.offset, 0);
    EXPECT_EQ(s.top().entry, 2);
}

TEST(EmsStackTest, RemovingRecordsGivesTheirPagesAndHandlesBack) {
    machine::Machine m;
    EmsStack s(m);
    s.start();
    uint16_t free_at_start = s.available_pages();
    // 9 pages of data: the first handle's 7 spare pages and 2 of a new one.
    s.start_record(9 * kPage - 64, 12, "big");
    s.set_count(1);
    EXPECT_EQ(s.available_pages(), free_at_start - 8);
    s.remove_top();
    s.set_count(0);
    EXPECT_EQ(s.available_pages(), free_at_start);
    // The pages come back in order: a record now lands where the big one was.
    s.start_record(10, 1, "again");
    EXPECT_EQ(s.top().place.offset, 32);
}

TEST(EmsStackTest, ARefusedPushChangesNothing) {
    machine::MachineConfig c;
    c.ems_kb = 16 * 10;  // directory page, one 8-page handle, one page spare
    machine::Machine m(c);
    EmsStack s(m);
    s.start();
    s.start_record(100, 1, "a");
    s.set_count(1);
    EmsStack::Record before = s.top();
    EXPECT_THROW(s.start_record(8 * kPage, 12, "b"), lyn::runtime::RunError);
    EXPECT_EQ(s.top().place.offset, before.place.offset);
    EXPECT_EQ(s.top().entry, before.entry);
    EXPECT_EQ(s.available_pages(), 1);
}

TEST(EmsStackTest, ExitReleasesEveryHandleUnlessKept) {
    machine::Machine m;
    EmsStack s(m);
    uint16_t total = m.ems().free_pages();
    s.start();
    s.start_record(20 * kPage, 12, "");
    s.finish();
    EXPECT_EQ(m.ems().free_pages(), total);
    EXPECT_EQ(m.ems().handle_count(), 1);  // the system's own
}

TEST(EmsStackTest, NoManagerMeansNoStoreAndNoPages) {
    machine::MachineConfig c;
    c.ems_kb = 0;
    machine::Machine m(c);
    EmsStack s(m);
    s.start();
    EXPECT_FALSE(s.present());
    EXPECT_EQ(s.available_pages(), 0);
    EXPECT_THROW(s.start_record(4, 1, ""), lyn::runtime::RunError);
}

}  // namespace
}  // namespace lyn::runtime::memory
