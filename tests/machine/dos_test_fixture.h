// A virtual PC whose C: is a fresh host directory, with helpers for host files
// and for calling interrupt 21h with buffers in emulated memory.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "machine/machine.h"

namespace lyn::machine::testing {

class DosDrive : public ::testing::Test {
protected:
    static constexpr uint16_t kScratch = 0x5000;  // a segment of free conventional memory

    void SetUp() override {
        char pattern[] = "/tmp/lyn-dos-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        config.drive_c = m_root;
        for (int i = 0; i < 4; ++i)
            config.lpt_files[i] =
                std::filesystem::path(m_root).parent_path().string() + "/" + leaf() + "-lpt" + std::to_string(i + 1);
    }
    void TearDown() override {
        m.reset();
        std::error_code ec;
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_root, ec);
        for (int i = 0; i < 4; ++i) std::filesystem::remove(config.lpt_files[i], ec);
    }
    std::string leaf() const { return std::filesystem::path(m_root).filename().string(); }

    Machine& machine() {
        // The configuration is read when the machine is built, so changes to config must come
        // before the first use of machine() or dos().
        if (!m) m = std::make_unique<Machine>(config);
        return *m;
    }
    Dos& dos() { return machine().dos(); }

    std::string host(const std::string& relative) const { return m_root + "/" + relative; }
    void put(const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(host(relative)).parent_path());
        std::ofstream(host(relative), std::ios::binary) << bytes;
    }
    // A file that cannot be opened gives an empty string, so exists() is needed to tell a missing
    // file from an empty one.
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string get(const std::string& relative) const { return slurp(host(relative)); }
    bool exists(const std::string& relative) const { return std::filesystem::exists(host(relative)); }

    // Interrupt 21h with a zero-terminated string at DS:DX (scratch:0) and a buffer at scratch:0100.
    Registers call(uint16_t ax, const std::string& text = {}, Registers r = {}) {
        auto& mem = machine().memory();
        mem.write_block(uint32_t{kScratch} << 4, text.c_str(), static_cast<uint32_t>(text.size() + 1));
        r.ax = ax;
        // DS:DX is replaced only when there is text; otherwise the caller's values go through.
        if (!text.empty()) {
            r.ds = kScratch;
            r.dx = 0;
        }
        machine().interrupts().raise(0x21, r);
        return r;
    }
    Registers raise(Registers r) {
        machine().interrupts().raise(0x21, r);
        return r;
    }
    void put_string(uint16_t offset, const std::string& text) {
        machine().memory().write_block((uint32_t{kScratch} << 4) + offset, text.c_str(),
                                       static_cast<uint32_t>(text.size() + 1));
    }
    std::string scratch_string(uint16_t offset) {
        std::string s;
        auto& mem = machine().memory();
        // The limit of 200 ends the loop if no terminator is found, and the cast makes the offset
        // wrap within the segment.
        for (uint16_t i = 0; i < 200; ++i) {
            char c = static_cast<char>(mem.read8(FarPtr{static_cast<uint16_t>(offset + i), kScratch}));
            if (!c) break;
            s.push_back(c);
        }
        return s;
    }

    MachineConfig config;
    std::unique_ptr<Machine> m;
    std::string m_root;
};

}  // namespace lyn::machine::testing
