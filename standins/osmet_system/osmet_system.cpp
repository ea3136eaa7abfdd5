/*
 * Stand-in for the device's diagnostic log service client.
 *
 * Hands out buffers of the requested length with a 12-byte header of its own
 * (osmet_record_header.h), and delivers each submitted record onward: kept in
 * memory for tests (once they have called OsmetControl_Reset) and, when
 * OSMET_RECORD_FILE names a file, appended to it as it is (records follow
 * each other with nothing in between; record_file.h says how, whole or not
 * at all, by this process and any other). A failed delivery is reported on
 * stderr with its reason, counted, and leaves the file as it was.
 *
 * Thread-safe, since the native method may run on several threads at once.
 * The service's own state is behind one mutex, held for no system call: the
 * record file's write is locked per file (record_file.cpp).
 */
#include "platform/osmet_system.h"

#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "osmet_control.h"
#include "record_file.h"

namespace {

struct Record {
    size_t index;
    std::vector<uint8_t> bytes;
};

std::mutex gMutex;
bool gStarted = false;
bool gFailInit = false;
bool gFailReserve = false;
bool gKeep = false;  // keep submitted records in memory: from the first Reset on
uint8_t gFill = 0;
int gInitCalls = 0;
int gReserveCalls = 0;
std::set<void*> gOutstanding;
std::deque<Record> gKept;
size_t gSubmitted = 0;

// Lengths are the record's own u16 field.
constexpr uint32_t kMaxLength = 0xFFFF;

uint64_t nowMillis() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

extern "C" {

bool Osmet_Init(void* /* config */) {
    std::lock_guard<std::mutex> lock(gMutex);
    ++gInitCalls;
    if (gFailInit) return false;
    gStarted = true;
    return true;
}

void* Osmet_Reserve(uint32_t logCode, uint32_t length) {
    uint8_t fill;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        ++gReserveCalls;
        if (!gStarted || gFailReserve || length < OSMET_HEADER_SIZE || length > kMaxLength ||
            logCode > 0xFFFF) {
            return nullptr;
        }
        fill = gFill;
    }
    uint8_t* buffer = static_cast<uint8_t*>(malloc(length));
    if (buffer == nullptr) return nullptr;
    const uint16_t len16 = static_cast<uint16_t>(length);
    const uint16_t code16 = static_cast<uint16_t>(logCode);
    const uint64_t millis = nowMillis();
    memcpy(buffer + offsetof(OsmetRecordHeader, length), &len16, sizeof(len16));
    memcpy(buffer + offsetof(OsmetRecordHeader, logCode), &code16, sizeof(code16));
    memcpy(buffer + offsetof(OsmetRecordHeader, reservedMillis), &millis, sizeof(millis));
    memset(buffer + OSMET_HEADER_SIZE, fill, length - OSMET_HEADER_SIZE);
    std::lock_guard<std::mutex> lock(gMutex);
    gOutstanding.insert(buffer);
    return buffer;
}

void Osmet_Submit(void* buffer) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gOutstanding.erase(buffer) != 1) {
            fprintf(stderr, "osmet stand-in: Osmet_Submit of a buffer not reserved: %p\n", buffer);
            abort();
        }
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    uint16_t length;
    memcpy(&length, bytes + offsetof(OsmetRecordHeader, length), sizeof(length));
    deliverToRecordFile(bytes, length);  // no lock of the service's held
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gKeep) {
            gKept.push_back(Record{gSubmitted, std::vector<uint8_t>(bytes, bytes + length)});
            if (gKept.size() > OSMET_KEPT_RECORDS) gKept.pop_front();
        }
        ++gSubmitted;
    }
    free(buffer);
}

void OsmetControl_Reset(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    gStarted = false;
    gFailInit = false;
    gFailReserve = false;
    gFill = 0;
    gInitCalls = 0;
    gReserveCalls = 0;
    gKept.clear();
    gSubmitted = 0;
    gKeep = true;
}

void OsmetControl_FailInit(bool fail) {
    std::lock_guard<std::mutex> lock(gMutex);
    gFailInit = fail;
}

void OsmetControl_FailReserve(bool fail) {
    std::lock_guard<std::mutex> lock(gMutex);
    gFailReserve = fail;
}

void OsmetControl_SetFill(uint8_t fill) {
    std::lock_guard<std::mutex> lock(gMutex);
    gFill = fill;
}

int OsmetControl_InitCalls(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gInitCalls;
}

int OsmetControl_ReserveCalls(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gReserveCalls;
}

int OsmetControl_Outstanding(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<int>(gOutstanding.size());
}

size_t OsmetControl_SubmittedCount(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gSubmitted;
}

size_t OsmetControl_Submitted(size_t index, uint8_t* out, size_t capacity) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (const Record& r : gKept) {
        if (r.index != index) continue;
        if (r.bytes.size() > capacity) return 0;
        memcpy(out, r.bytes.data(), r.bytes.size());
        return r.bytes.size();
    }
    return 0;
}

size_t OsmetControl_FailedDeliveries(void) {
    return deliveryReport().failed;
}

size_t OsmetControl_DeliveredRecords(void) {
    return deliveryReport().records;
}

uint64_t OsmetControl_DeliveredBytes(void) {
    return deliveryReport().bytes;
}

const char* OsmetControl_LastDeliveryError(void) {
    return lastDeliveryError();  // stable until the next failure
}

// The same for the replay in a JVM: keltra.osmet.OsmetStandIn.
JNIEXPORT jlong JNICALL Java_keltra_osmet_OsmetStandIn_failedDeliveries(JNIEnv*, jclass) {
    return static_cast<jlong>(OsmetControl_FailedDeliveries());
}

JNIEXPORT jlong JNICALL Java_keltra_osmet_OsmetStandIn_deliveredRecords(JNIEnv*, jclass) {
    return static_cast<jlong>(OsmetControl_DeliveredRecords());
}

JNIEXPORT jlong JNICALL Java_keltra_osmet_OsmetStandIn_deliveredBytes(JNIEnv*, jclass) {
    return static_cast<jlong>(OsmetControl_DeliveredBytes());
}

JNIEXPORT jstring JNICALL Java_keltra_osmet_OsmetStandIn_lastDeliveryError(JNIEnv* env, jclass) {
    return env->NewStringUTF(lastDeliveryErrorCopy().c_str());
}

}  // extern "C"
