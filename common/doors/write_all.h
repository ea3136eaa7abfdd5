/*
 * Writes that lose nothing unseen: every byte written or the errno of why
 * not (a full disk, a file-size limit, a closed pipe).
 */
#ifndef DOORS_WRITE_ALL_H
#define DOORS_WRITE_ALL_H

#include <stddef.h>

// Writes all of [data, data + size) to |fd|; on failure sets |*error|.
bool writeAll(int fd, const char* data, size_t size, int* error);

#endif  // DOORS_WRITE_ALL_H
