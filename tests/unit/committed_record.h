/*
 * A record as the library commits it, for the decoder's suites: the bytes
 * of one call of the native method on |fixes|, through the stand-in
 * service.
 */
#ifndef KELTRA_TESTS_COMMITTED_RECORD_H
#define KELTRA_TESTS_COMMITTED_RECORD_H

#include <stdint.h>

#include <vector>

#include "diag_native.h"
#include "flp_batch_record.h"
#include "library_test.h"
#include "osmet_control.h"

inline std::vector<uint8_t> commit(const std::vector<FakeLocation>& fixes) {
    FakeJni fake;
    fakeJniInit(&fake);
    fillClassCache(&fake);
    OsmetControl_Reset();
    initDiag();
    nativeDiagLogFlpBatch(fakeEnv(&fake), nullptr, fakeBatch(&fake, fixes));
    emptyClassCache();
    std::vector<uint8_t> bytes(FLP_BATCH_RECORD_SIZE);
    EXPECT_EQ(bytes.size(), OsmetControl_Submitted(0, bytes.data(), bytes.size()));
    return bytes;
}

#endif  // KELTRA_TESTS_COMMITTED_RECORD_H
