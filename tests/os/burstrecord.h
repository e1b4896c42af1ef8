// The records of the mailslot burst: sender id, sequence number and a body derived from both, so
// a receiver can tell a lost, torn or reordered record.
#pragma once

#include <cstdint>
#include <cstring>

constexpr std::uint32_t kBurstRecordSize = 424;

inline void fillBurstRecord(unsigned char* r, std::uint32_t sender, std::uint32_t seq) {
    std::memcpy(r, &sender, 4);
    std::memcpy(r + 4, &seq, 4);
    for (std::uint32_t i = 8; i < kBurstRecordSize; ++i)
        r[i] = static_cast<unsigned char>(sender * 31 + seq * 7 + i);
}

// False when the body does not match its header (a torn record).
inline bool checkBurstRecord(const unsigned char* r, std::uint32_t& sender, std::uint32_t& seq) {
    std::memcpy(&sender, r, 4);
    std::memcpy(&seq, r + 4, 4);
    for (std::uint32_t i = 8; i < kBurstRecordSize; ++i) {
        if (r[i] != static_cast<unsigned char>(sender * 31 + seq * 7 + i)) return false;
    }
    return true;
}
