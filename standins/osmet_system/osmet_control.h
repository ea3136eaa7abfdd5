/*
 * Test and demo controls of the stand-in libosmet_system.so. Not part of the
 * device library's interface: only tests, tools and the demo call these.
 */
#ifndef OSMET_CONTROL_H
#define OSMET_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include "osmet_record_header.h"  // what the stand-in writes into bytes 0..11

// Records kept in memory for OsmetControl_Submitted() once a test has called
// OsmetControl_Reset(); older ones are dropped (the count keeps going).
#define OSMET_KEPT_RECORDS 4096

extern "C" {
// Back to a client that has not been started, nothing submitted, no failure
// armed, fresh buffers zero-filled; from now on submitted records are kept.
void OsmetControl_Reset(void);
void OsmetControl_FailInit(bool fail);
void OsmetControl_FailReserve(bool fail);
// Byte that fills a fresh buffer after its header (0 by default).
void OsmetControl_SetFill(uint8_t fill);
int OsmetControl_InitCalls(void);
int OsmetControl_ReserveCalls(void);
// Buffers handed out and not yet submitted.
int OsmetControl_Outstanding(void);
size_t OsmetControl_SubmittedCount(void);
// Copies submitted record |index| (counting from the last Reset) into |out|,
// which has room for |capacity| bytes; returns its length, or 0 when that
// record is not kept.
size_t OsmetControl_Submitted(size_t index, uint8_t* out, size_t capacity);
// Records that could not be appended to $OSMET_RECORD_FILE since the process
// started, and the reason of the last failure ("" when none failed).
size_t OsmetControl_FailedDeliveries(void);
// Records, and their bytes, this process appended to $OSMET_RECORD_FILE.
size_t OsmetControl_DeliveredRecords(void);
uint64_t OsmetControl_DeliveredBytes(void);
const char* OsmetControl_LastDeliveryError(void);
}

#endif  // OSMET_CONTROL_H
