// Small helpers to compare record bytes.
#ifndef KELTRA_TESTS_RECORD_BYTES_H
#define KELTRA_TESTS_RECORD_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

inline std::string toHex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < length; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0xF];
    }
    return hex;
}

// True when bytes [from, to) of |bytes| all equal |value|.
inline bool allBytesAre(const std::vector<uint8_t>& bytes, size_t from, size_t to, uint8_t value) {
    for (size_t i = from; i < to; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

#endif  // KELTRA_TESTS_RECORD_BYTES_H
