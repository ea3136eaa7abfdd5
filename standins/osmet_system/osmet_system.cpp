/*
 * Stand-in for the device's diagnostic log service client.
 *
 * Hands out buffers of the requested length with a 12-byte header of its own
 * (osmet_record_header.h), and delivers each submitted record onward: kept in
 * memory for tests (once they have called OsmetControl_Reset) and, when
 * OSMET_RECORD_FILE names a file, appended to it as it is (records follow
 * each other with nothing in between). A record is appended whole or not at
 * all, by this process and by any other appending to the same file: each
 * append holds an exclusive flock on the file from the size it starts at to
 * the end of the write (or of its cut-back). A failed delivery is reported
 * on stderr with its reason, counted, and leaves the file as it was. The
 * file goes through the door policy (tools/doors): only a regular file that
 * is not this process's standard output or error, holding whole records of
 * the one appended and nothing else, is appended to (a torn record another
 * writer left, or a file of something else, is not).
 *
 * Thread-safe, since the native method may run on several threads at once.
 */
#include "platform/osmet_system.h"

#include <errno.h>
#include <fcntl.h>
#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "doors/appending_file.h"
#include "doors/record_files.h"
#include "doors/write_all.h"
#include "osmet_control.h"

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
size_t gFailedDeliveries = 0;
size_t gDeliveredRecords = 0;
uint64_t gDeliveredBytes = 0;
std::string gLastDeliveryError;

// Lengths are the record's own u16 field.
constexpr uint32_t kMaxLength = 0xFFFF;

uint64_t nowMillis() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void deliveryFailed(const char* path, const char* what, const std::string& reason) {
    ++gFailedDeliveries;
    gLastDeliveryError = std::string(path) + ": " + what + ": " + reason;
    fprintf(stderr, "osmet stand-in: record not delivered: %s\n", gLastDeliveryError.c_str());
}

bool anyHead(const std::string&) {
    return true;
}

void deliveryFailed(const char* path, const char* what, int error) {
    deliveryFailed(path, what, std::string(strerror(error)));
}

// Writes [bytes, bytes + length) at the end of |fd|, a regular file this
// process holds the lock of, whose size was |start|; cuts a torn write back.
bool appendWhole(const char* path, int fd, off_t start, const uint8_t* bytes, size_t length) {
    int error = 0;
    if (writeAll(fd, reinterpret_cast<const char*>(bytes), length, &error)) return true;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size != start && ftruncate(fd, start) != 0) {
        fprintf(stderr, "osmet stand-in: %s: cannot cut back a torn record: %s\n", path,
                strerror(errno));
    }
    deliveryFailed(path, "cannot append", error);
    return false;
}

// Appends the record to the file named by OSMET_RECORD_FILE, through the
// door policy (tools/doors): not this process's standard output or error,
// a regular file or none yet (a FIFO or a device is never written to: it
// is opened without blocking and refused), holding whole records of this
// one's length and log code and nothing else. One write unless the system
// takes less; when a write fails the file is cut back to where the record
// began, so that it only ever holds whole records. Called with gMutex
// held, which keeps this process's threads apart; the flock keeps
// processes apart, and the file is judged under it (a record another
// process is appending is not taken for a torn tail).
void deliverToFile(const uint8_t* bytes, size_t length) {
    const char* path = getenv("OSMET_RECORD_FILE");
    if (path == nullptr || *path == '\0') return;
    AppendingDoor door;
    door.option = "OSMET_RECORD_FILE";
    door.path = path;
    door.isOwnKind = anyHead;  // judged under the lock, below
    std::string why = refusedAppending(door);
    if (!why.empty()) {
        deliveryFailed(path, "cannot append", why);
        return;
    }
    AppendingFile file;
    why = openAppending(path, false, &file);
    if (!why.empty()) {
        deliveryFailed(path, "cannot open", why);
        return;
    }
    RecordShape shape;
    shape.length = static_cast<uint16_t>(length);
    memcpy(&shape.logCode, bytes + offsetof(OsmetRecordHeader, logCode), sizeof(shape.logCode));
    struct stat st;
    if (flock(file.fd, LOCK_EX) != 0) {
        deliveryFailed(path, "cannot lock", errno);
    } else if (fstat(file.fd, &st) != 0) {  // its size now that no other writer is inside
        deliveryFailed(path, "cannot stat", errno);
    } else if (!(why = recordFileFault(file.fd, st.st_size, path, shape)).empty()) {
        deliveryFailed(path, "cannot append", why);
    } else if (appendWhole(path, file.fd, st.st_size, bytes, length)) {
        ++gDeliveredRecords;
        gDeliveredBytes += length;
    }
    const int error = closeAppending(&file);  // the lock goes with it
    if (error != 0) deliveryFailed(path, "cannot close", error);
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
    std::lock_guard<std::mutex> lock(gMutex);
    ++gReserveCalls;
    if (!gStarted || gFailReserve || length < OSMET_HEADER_SIZE || length > kMaxLength ||
        logCode > 0xFFFF) {
        return nullptr;
    }
    uint8_t* buffer = static_cast<uint8_t*>(malloc(length));
    if (buffer == nullptr) return nullptr;
    const uint16_t len16 = static_cast<uint16_t>(length);
    const uint16_t code16 = static_cast<uint16_t>(logCode);
    const uint64_t millis = nowMillis();
    memcpy(buffer + offsetof(OsmetRecordHeader, length), &len16, sizeof(len16));
    memcpy(buffer + offsetof(OsmetRecordHeader, logCode), &code16, sizeof(code16));
    memcpy(buffer + offsetof(OsmetRecordHeader, reservedMillis), &millis, sizeof(millis));
    memset(buffer + OSMET_HEADER_SIZE, gFill, length - OSMET_HEADER_SIZE);
    gOutstanding.insert(buffer);
    return buffer;
}

void Osmet_Submit(void* buffer) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gOutstanding.erase(buffer) != 1) {
        fprintf(stderr, "osmet stand-in: Osmet_Submit of a buffer not reserved: %p\n", buffer);
        abort();
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    uint16_t length;
    memcpy(&length, bytes + offsetof(OsmetRecordHeader, length), sizeof(length));
    deliverToFile(bytes, length);
    if (gKeep) {
        gKept.push_back(Record{gSubmitted, std::vector<uint8_t>(bytes, bytes + length)});
        if (gKept.size() > OSMET_KEPT_RECORDS) gKept.pop_front();
    }
    ++gSubmitted;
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
    std::lock_guard<std::mutex> lock(gMutex);
    return gFailedDeliveries;
}

size_t OsmetControl_DeliveredRecords(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gDeliveredRecords;
}

uint64_t OsmetControl_DeliveredBytes(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gDeliveredBytes;
}

const char* OsmetControl_LastDeliveryError(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLastDeliveryError.c_str();  // stable until the next failure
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
    std::lock_guard<std::mutex> lock(gMutex);
    return env->NewStringUTF(gLastDeliveryError.c_str());
}

}  // extern "C"
