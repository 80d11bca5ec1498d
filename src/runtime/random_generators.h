// The two random generators: RND (48-bit congruential) and RAND (32-bit).
#pragma once
#include <cstdint>

namespace lyn::runtime {

class RandomGenerators {
public:
    // RANDOMIZE n (n = 0 is replaced by the tick count by the caller).
    void seed(uint32_t n) {
        m_state48 = (uint64_t{n & 0xFFFF} << 32) | (uint64_t{n >> 16} << 16);
        m_state32 = n;
    }
    // 0 <= RND < 1, exact with 48 significant bits.
    double rnd() {
        m_state48 = (m_state48 * 0x5DEECE66Dull + 11) & kMask48;
        return static_cast<double>(m_state48) / 281474976710656.0;
    }
    int32_t rand(int32_t n) {
        m_state32 = m_state32 * 1103515245u + 12345u;
        uint32_t high = m_state32 >> 16;
        return static_cast<int32_t>((high * (static_cast<uint32_t>(n) & 0xFFFF)) >> 16);
    }

private:
    static constexpr uint64_t kMask48 = (uint64_t{1} << 48) - 1;
    uint64_t m_state48 = 0;
    uint32_t m_state32 = 0;
};

}  // namespace lyn::runtime
