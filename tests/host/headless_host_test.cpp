// The headless host: keys one at a time, waits, line mode, the end of input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "host/host_factory.h"
#include "host/key_script.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"

using namespace lyn::host;
using lyn::machine::HostEvent;

namespace {

std::unique_ptr<Host> headless(std::string keys) {
    HostOptions o;
    o.kind = HostKind::Headless;
    o.keys = std::move(keys);
    o.has_keys = true;
    return create_host(o);
}

}  // namespace

TEST(HeadlessHost, KeysOnePerPollRoundThenWaitThenInputEnded) {
    auto host = headless("a{Ctrl-Y}{Wait:60}{Enter}");
    HostEvent e;
    ASSERT_TRUE(host->next_event(e, 0));
    EXPECT_EQ(e.bios_key, 0x1E61);
    EXPECT_FALSE(host->next_event(e, 0));  // the rest of this round of polls
    ASSERT_TRUE(host->next_event(e, 0));
    EXPECT_EQ(e.kind, HostEvent::Kind::Key);
    EXPECT_EQ(e.bios_key, 0x1519);
    EXPECT_EQ(e.shift_flags, 0x04);
    EXPECT_FALSE(host->next_event(e, 0));
    ASSERT_TRUE(host->next_event(e, 0));
    EXPECT_EQ(e.kind, HostEvent::Kind::KeyUp);  // Ctrl let go
    EXPECT_EQ(e.shift_flags, 0);

    // the wait: polls see nothing, a timed wait shorter than it times out
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(host->next_event(e, 0));
    EXPECT_FALSE(host->next_event(e, 0));
    EXPECT_FALSE(host->next_event(e, 10));
    ASSERT_TRUE(host->next_event(e, 1000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(e.bios_key, 0x1C0D);

    // used up: polls answer nothing, a machine that waits hears the end
    EXPECT_FALSE(host->next_event(e, 0));
    EXPECT_FALSE(host->next_event(e, 0));
    ASSERT_TRUE(host->next_event(e, 5));
    EXPECT_EQ(e.kind, HostEvent::Kind::InputEnded);
    ASSERT_TRUE(host->next_event(e, -1));
    EXPECT_EQ(e.kind, HostEvent::Kind::InputEnded);
}

TEST(HeadlessHost, MachineGetsEveryKeyAndStopsWhenIdle) {
    lyn::machine::Machine m;
    auto host = headless("RUN{Enter}");
    m.set_host(host.get());
    std::vector<uint16_t> keys;
    m.set_event_sink([&](const HostEvent& e) {
        if (e.kind == HostEvent::Kind::Key) keys.push_back(e.bios_key);
    });
    // a busy program services the machine often without waiting: all keys
    // arrive and the session goes on
    for (int i = 0; i < 50; ++i) m.service();
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x1352, 0x1655, 0x314E, 0x1C0D}));
    int status = -1;
    try {
        m.wait_for_event(-1);
    } catch (const lyn::machine::MachineStop& stop) {
        status = stop.exit_status;
    }
    EXPECT_EQ(status, 0);
}

TEST(HeadlessHost, MalformedScriptFailsAtCreation) { EXPECT_THROW(headless("{Enter"), KeyScriptError); }

TEST(HeadlessHost, LineModeTypesEachLineAndEnter) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char input[] = "1 2\r\n\xc3\x84\xe2\x82\xac\n\nlast";
    ASSERT_EQ(write(fds[1], input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
    close(fds[1]);
    HostOptions o;
    o.kind = HostKind::Headless;
    o.echo_stdout = true;
    o.input_fd = fds[0];
    auto host = create_host(o);
    std::vector<uint16_t> keys;
    HostEvent e;
    for (int guard = 0; guard < 100; ++guard) {
        ASSERT_TRUE(host->next_event(e, 100));
        if (e.kind == HostEvent::Kind::InputEnded) break;
        if (e.kind == HostEvent::Kind::Key) keys.push_back(e.bios_key);
    }
    close(fds[0]);
    EXPECT_EQ(e.kind, HostEvent::Kind::InputEnded);
    // A-umlaut is 8Eh; the euro sign has no character and arrives as "?"
    const std::vector<uint16_t> want = {0x0231, 0x3920, 0x0332, 0x1C0D, 0x008E, 0x353F, 0x1C0D,
                                        0x1C0D, 0x266C, 0x1E61, 0x1F73, 0x1474, 0x1C0D};
    EXPECT_EQ(keys, want);
}

TEST(HeadlessHost, EchoGoesToStdoutOnlyWhenAsked) {
    HostOptions o;
    o.kind = HostKind::Headless;
    o.has_keys = true;
    auto quiet = create_host(o);
    o.echo_stdout = true;
    auto loud = create_host(o);
    ::testing::internal::CaptureStdout();
    quiet->echo_text("hidden");
    loud->echo_text("shown \xe2\x94\x82\n");
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "shown \xe2\x94\x82\n");
}

TEST(HostFactory, AutoWithoutDisplayOrTerminalIsHeadless) {
    EXPECT_EQ(resolve_host_kind(HostKind::Tty), HostKind::Tty);
    EXPECT_EQ(resolve_host_kind(HostKind::Sdl), HostKind::Sdl);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "run from a terminal";
    EXPECT_EQ(resolve_host_kind(HostKind::Auto), HostKind::Headless);
    HostOptions o;
    EXPECT_STREQ(create_host(o)->name(), "headless");
    // asked for a terminal where there is none: a clear error
    o.kind = HostKind::Tty;
    EXPECT_THROW(create_host(o), HostError);
}
