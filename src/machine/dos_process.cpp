// DOS process state: the PSP with its command tail and the environment block.
#include <cstring>

#include "machine/dos.h"
#include "machine/machine.h"

namespace lyn::machine {

void Dos::attach() {
    build_arena();
    build_psp();
    attach_files();
    build_dos_tables();
    auto& ints = m_machine.interrupts();
    ints.set_vector(0x21, ints.install_native([this](Registers& r) { int21(r); }));
    ints.set_vector(0x20, ints.install_native([this](Registers&) { end_process(0, 0, 0); }));
}

void Dos::build_psp() {
    auto& mem = m_machine.memory();
    const auto& config = m_machine.config();
    uint32_t psp = uint32_t{m_psp_segment} << 4;
    mem.fill(psp, 0, 256);
    mem.write8(psp + 0, 0xCD);  // INT 20h
    mem.write8(psp + 1, 0x20);
    mem.write16(psp + 2, static_cast<uint16_t>(m_conventional_end_mcb + 1));
    mem.write16(psp + 0x2C, m_env_segment);
    std::string tail = config.command_tail.substr(0, 126);
    mem.write8(psp + 0x80, static_cast<uint8_t>(tail.size()));
    mem.write_block(psp + 0x81, tail.data(), static_cast<uint32_t>(tail.size()));
    mem.write8(psp + 0x81 + static_cast<uint32_t>(tail.size()), 0x0D);

    // Environment: NAME=VALUE strings, an empty one, then the count word and the program path.
    std::string env = "COMSPEC=C:\\COMMAND.COM";
    env.push_back('\0');
    env += "PATH=C:\\";
    env.push_back('\0');
    env.push_back('\0');
    env += std::string("\x01\x00", 2);
    env += config.program_path;
    env.push_back('\0');
    uint32_t env_at = uint32_t{m_env_segment} << 4;
    uint32_t room = 0x20 * 16;
    mem.fill(env_at, 0, room);
    mem.write_block(env_at, env.data(), static_cast<uint32_t>(std::min<size_t>(env.size(), room)));
}

}  // namespace lyn::machine
