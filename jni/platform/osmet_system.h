/*
 * Client of the device's diagnostic log service, libosmet_system.so.
 *
 * A closed platform library; these are the three entry points we call, with
 * plain C linkage. What the library relies on:
 *  - Osmet_Init(nullptr) starts the client; false when it could not.
 *  - Osmet_Reserve(code, length) hands out a writable buffer of |length|
 *    bytes, or null. Bytes 0..11 are the service's own record header; the
 *    rest belongs to the caller until Osmet_Submit.
 *  - Osmet_Submit(buffer) takes the buffer back and delivers the record.
 *    The caller never touches or frees the buffer afterwards.
 */
#ifndef KELTRA_PLATFORM_OSMET_SYSTEM_H
#define KELTRA_PLATFORM_OSMET_SYSTEM_H

#include <stdint.h>

extern "C" {
bool Osmet_Init(void* config);
void* Osmet_Reserve(uint32_t logCode, uint32_t length);
void Osmet_Submit(void* buffer);
}

#endif  // KELTRA_PLATFORM_OSMET_SYSTEM_H
