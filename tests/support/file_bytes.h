// A file's bytes written and read whole, for the cases that make files.
#ifndef KELTRA_TESTS_SUPPORT_FILE_BYTES_H
#define KELTRA_TESTS_SUPPORT_FILE_BYTES_H

#include <stdio.h>

#include <string>

inline void writeFile(const char* path, const std::string& bytes) {
    FILE* f = fopen(path, "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// "<missing>" for a file that cannot be opened.
inline std::string readFile(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return "<missing>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

#endif  // KELTRA_TESTS_SUPPORT_FILE_BYTES_H
