/*
 * Decoding of committed FLP batch records (log code 0x1D4C), as delivered by
 * the diagnostic service: 1780 bytes each, the service's 12-byte header first.
 * The layout comes from the library's own header, flp_batch_record.h.
 */
#ifndef FLP_DECODE_H
#define FLP_DECODE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "flp_batch_record.h"

struct DecodedFix {
    uint16_t flags;
    int64_t timestamp;  // ms since the epoch, UTC
    double latitude;
    double longitude;
    double altitude;
    float speed;
    float bearing;
    float accuracy;
    float verticalAccuracy;
    float speedAccuracy;
    float bearingAccuracy;
    float conformityIndex;
    uint16_t techMask;
    int64_t elapsedRealtimeNanos;
    uint64_t elapsedRealtimeUncertaintyNanos;
    int32_t qualityType;
};

struct DecodedRecord {
    size_t number;  // counting from 0 in the input
    size_t offset;  // of its first byte in the input
    // The service's header, as the stand-in service writes it.
    uint16_t headerLength;
    uint16_t headerLogCode;
    uint64_t headerMillis;
    uint32_t version;
    uint32_t count;
    bool empty;  // an empty batch: version and count never written
    std::vector<DecodedFix> fixes;
};

struct DecodeError {
    size_t record;
    size_t offset;  // in the input
    std::string message;
};

struct DecodeOptions {
    // Check the service header (length 1780, log code 0x1D4C). Off for raw
    // records whose header came from another service.
    bool checkHeader = true;
};

// Decodes the record at |bytes| (|available| bytes from there to the end of
// the input). Reads nothing at or past bytes + available. On failure fills
// |error| and returns false.
bool decodeRecord(const uint8_t* bytes, size_t available, size_t number, size_t offset,
                  const DecodeOptions& options, DecodedRecord* record, DecodeError* error);

// Decodes a whole input: records of FLP_BATCH_RECORD_SIZE bytes one after the
// other. Strict (|lenient| false): stops at the first bad record. Lenient:
// skips each bad record and goes on (a truncated tail ends the input).
// Returns true when no record was bad.
bool decodeStream(const uint8_t* bytes, size_t size, const DecodeOptions& options, bool lenient,
                  std::vector<DecodedRecord>* records, std::vector<DecodeError>* errors);

// Names of the flags set in |flags|, in bit order ("HAS_LAT_LONG", ...).
std::vector<std::string> flagNames(uint16_t flags);

// ISO-8601 UTC with milliseconds, e.g. "2025-12-22T10:40:00.000Z"; any
// 64-bit value gives a date (years beyond 9999 are written in full).
std::string isoTime(int64_t millis);

#endif  // FLP_DECODE_H
