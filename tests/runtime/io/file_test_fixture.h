// A run on a virtual PC whose C: is a fresh host directory, with a string store,
// string variables in the data segment, screen output captured, and hand-built
// threaded code for the primitives' own tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../machine/dos_test_fixture.h"
#include "program/program_store.h"
#include "runtime/run_state.h"
#include "runtime/io/file_channels.h"
#include "machine/dos_blocks.h"
#include "runtime/memory/string_store.h"
#include "program/primitive_table.h"

namespace lyn::runtime::io_testing {

// Sets up a complete run on a virtual machine for each test and offers helpers for strings,
// channels and threaded code. SetUp builds the string store, the variable storage and then the run
// that uses both. Tests either call the channel functions directly or queue words with op, int32
// and far and execute them with go. Text echoed to the screen collects in one string, and raised
// errors can be turned into plain numbers.
class FileTest : public machine::testing::DosDrive {
protected:
    static constexpr uint16_t kStackBytes = 16384;

    void SetUp() override {
        // The base class comes first because everything below is built on its machine.
        DosDrive::SetUp();
        machine::Machine& mc = machine();
        strings = std::make_unique<memory::StringStore>(mc);
        ASSERT_TRUE(strings->initialise());
        store = std::make_unique<program::ProgramStore>(mc);
        std::array<uint16_t, program::kNameKinds> counts{};
        counts[1] = 4;
        // Laying out the variables needs the empty string, so the string store must already be
        // initialised.
        store->rebuild_variable_storage(counts, strings->empty_string());
        FarPtr stack = machine::allocate_block(mc, kStackBytes);
        code_block = machine::allocate_block(mc, 4096);
        // The last argument is the offset of the highest word in the stack block, 16384 - 2 =
        // 16382.
        run = std::make_unique<runtime::Run>(mc, *store, stack.segment, kStackBytes,
                                             static_cast<uint16_t>(kStackBytes - 2));
        run->strings = strings.get();
        run->bind_storage();
        run->hooks.echo_text = [this](std::string_view s) { screen += s; };
    }
    void TearDown() override {
        // The run refers to the store and the strings, so it goes before them, and the machine
        // goes last.
        run.reset();
        store.reset();
        strings.reset();
        DosDrive::TearDown();
    }

    // A string variable holding `value`: the address of its descriptor.
    FarPtr string_var(const std::string& value) {
        FarPtr d = m->data().reserve(4);
        // The new descriptor starts as an empty string, so that assign finds a valid value to
        // replace.
        m->memory().write32(d, strings->empty_string().as_u32());
        strings->assign(d, reinterpret_cast<const uint8_t*>(value.data()), static_cast<uint16_t>(value.size()));
        return d;
    }
    std::string string_of(FarPtr descriptor) {
        memory::StringValue v = strings->value(descriptor);
        return std::string(reinterpret_cast<const char*>(v.chars), v.length);
    }

    // The error number a call raises, 0 when it returns.
    static int error_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const RunError& e) {
            return e.number;
        }
        return 0;
    }

    io::FileChannels& files() { return io::file_channels(*run); }
    void write(int n, const std::string& text) {
        io::channel_write(*run, n, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    std::string read(int n, size_t count) {
        std::string s;
        // Reading past the end raises an error, so a result shorter than count is never returned.
        for (size_t k = 0; k < count; ++k) s.push_back(static_cast<char>(io::channel_read_char(*run, n)));
        return s;
    }

    // ---- threaded code: token words become primitive addresses ----
    std::vector<uint16_t> code;
    void op(uint16_t token, std::initializer_list<uint16_t> operands = {}) {
        code.push_back(program::primitive_address(token));
        code.insert(code.end(), operands.begin(), operands.end());
    }
    void int32(int32_t v) {
        // The low word comes first: -4 is stored as 0xFFFC, 0xFFFF.
        op(tokens::tok::push_int, {static_cast<uint16_t>(v), static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16)});
    }
    void far(FarPtr p) { int32(static_cast<int32_t>(p.as_u32())); }
    RunOutcome go() {
        // The words are copied but not cleared, so a second go repeats them unless the test
        // empties the list. With the closing word they must fit in the 4096-byte block, 2048 words
        // in all.
        for (size_t k = 0; k < code.size(); ++k)
            m->memory().write16(code_block + static_cast<uint16_t>(k * 2), code[k]);
        // The primitive of token 0 closes the code, so a test that queues no end of its own still
        // ends normally.
        m->memory().write16(code_block + static_cast<uint16_t>(code.size() * 2), program::primitive_address(0));
        start_run(*run, code_block);
        return execute(*run);
    }

    std::unique_ptr<memory::StringStore> strings;
    std::unique_ptr<program::ProgramStore> store;
    std::unique_ptr<runtime::Run> run;
    FarPtr code_block;
    std::string screen;
};

}  // namespace lyn::runtime::io_testing
