#include "record_append.h"

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <vector>

namespace {

AppendFailure failure(const char* what, const std::string& reason) {
    AppendFailure f;
    f.what = what;
    f.reason = reason;
    return f;
}

int lockFile(int fd, int operation) {
    int result;
    do {
        result = flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool sameShape(RecordShape a, RecordShape b) {
    return a.length == b.length && a.logCode == b.logCode;
}

// Takes every record queued, in the order they came.
std::vector<PendingRecord*> takeQueued(AppendQueue* queue) {
    std::vector<PendingRecord*> records;
    for (PendingRecord* r = queue->queued.exchange(nullptr); r != nullptr; r = r->next)
        records.push_back(r);
    return std::vector<PendingRecord*>(records.rbegin(), records.rend());
}

// A record's |done| word: queued (its thread spins on it), done, or
// queued with its thread asleep on it (the leader then wakes it).
constexpr int kQueued = 0;
constexpr int kDone = 1;
constexpr int kAsleep = 2;
// Looks at its word this many times before its thread sleeps: a batch is
// written in some tens of microseconds, and waking a sleeping thread costs
// the leader about as much as writing a record, in the leader's time.
constexpr int kSpins = 4000;

// Tells the processor this thread is spinning.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

void waitUntilDone(PendingRecord* record) {
    for (int i = 0; i < kSpins; ++i) {
        if (record->done.load(std::memory_order_acquire) == kDone) return;
        spinPause();
    }
    int expected = kQueued;
    if (!record->done.compare_exchange_strong(expected, kAsleep, std::memory_order_acq_rel)) return;
    while (record->done.load(std::memory_order_acquire) == kAsleep) {
        syscall(SYS_futex, &record->done, FUTEX_WAIT_PRIVATE, kAsleep, nullptr, nullptr, 0);
    }
}

// After this the record's thread may return and its record be gone: a wake
// that comes after is spurious for whatever waits there next, which checks
// its own word again, as every futex waiter does.
void markDone(PendingRecord* record) {
    std::atomic<int>* word = &record->done;
    if (word->exchange(kDone, std::memory_order_acq_rel) == kAsleep) {
        syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
}

// Writes the records of |batch| one after the other: the bytes written
// before the system refused more, and its errno in |*error|.
size_t writeRecords(int fd, const std::vector<PendingRecord*>& batch, int* error) {
    std::vector<iovec> iov(batch.size());
    size_t total = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        iov[i].iov_base = const_cast<uint8_t*>(batch[i]->bytes);
        iov[i].iov_len = batch[i]->length;
        total += batch[i]->length;
    }
    size_t written = 0, first = 0;
    while (written < total) {
        const ssize_t n = writev(fd, iov.data() + first, static_cast<int>(iov.size() - first));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<size_t>(n);
        for (size_t left = static_cast<size_t>(n); left > 0;) {  // past what went out
            const size_t step = left < iov[first].iov_len ? left : iov[first].iov_len;
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + step;
            iov[first].iov_len -= step;
            left -= step;
            if (iov[first].iov_len == 0) ++first;
        }
    }
    return written;
}

// The batch written under the flock; each record's outcome set.
void writeBatch(int fd, const std::string& path, const std::vector<PendingRecord*>& batch) {
    const RecordShape shape = batch[0]->shape;
    struct stat st;
    AppendFailure refused;
    if (fstat(fd, &st) != 0) {
        refused = failure("cannot stat", strerror(errno));
    } else {
        const std::string fault = recordFileFault(fd, st.st_size, path, shape);
        if (!fault.empty()) refused = failure("cannot append", fault);
    }
    if (refused.what != nullptr) {
        for (PendingRecord* r : batch) r->failure = refused;
        return;
    }
    const off_t start = st.st_size;
    int error = 0;
    const size_t written = writeRecords(fd, batch, &error);
    const size_t whole =
            written / shape.length;  // every record of the batch has the shape's length
    if (whole == batch.size()) return;
    AppendFailure lost = failure("cannot append", strerror(error));
    const off_t end = start + static_cast<off_t>(whole) * shape.length;
    if (fstat(fd, &st) == 0 && st.st_size != end && ftruncate(fd, end) != 0)
        lost.cutBack = strerror(errno);
    batch[whole]->failure = lost;
    lost.cutBack.clear();  // said once, by the first record lost
    for (size_t i = whole + 1; i < batch.size(); ++i) batch[i]->failure = lost;
}

void writeLocked(int fd, const std::string& path, const std::vector<PendingRecord*>& batch) {
    if (lockFile(fd, LOCK_EX) != 0) {
        const AppendFailure f = failure("cannot lock", strerror(errno));
        for (PendingRecord* r : batch) r->failure = f;
        return;
    }
    writeBatch(fd, path, batch);
    lockFile(fd, LOCK_UN);
}

// Writes |records|, each run of one shape (up to IOV_MAX) as one batch, and
// wakes their threads; not |own|, whose thread is this one.
void writeAndWake(int fd, const std::string& path, const std::vector<PendingRecord*>& records,
                  const PendingRecord* own) {
    for (size_t from = 0; from < records.size();) {
        size_t to = from + 1;
        while (to < records.size() && to - from < IOV_MAX &&
               sameShape(records[to]->shape, records[from]->shape))
            ++to;
        const std::vector<PendingRecord*> batch(records.begin() + static_cast<ptrdiff_t>(from),
                                                records.begin() + static_cast<ptrdiff_t>(to));
        writeLocked(fd, path, batch);
        for (PendingRecord* r : batch) {
            if (r == own) {
                r->done.store(kDone, std::memory_order_relaxed);
            } else {
                markDone(r);
            }
        }
        from = to;
    }
}

// Whether this thread takes the lead, which no other thread holds.
bool takeLead(AppendQueue* queue) {
    bool expected = false;
    return queue->writing.compare_exchange_strong(expected, true);
}

}  // namespace

AppendFailure appendQueued(int fd, const std::string& path, AppendQueue* queue,
                           PendingRecord* record) {
    record->next = queue->queued.load();
    while (!queue->queued.compare_exchange_weak(record->next, record)) {
    }
    // A leader lets the lead go and then looks for records queued meanwhile;
    // a thread queues its record and then tries to lead: one of the two
    // sees the other's step, so no record is left queued with no leader.
    while (takeLead(queue)) {
        for (std::vector<PendingRecord*> records = takeQueued(queue); !records.empty();
             records = takeQueued(queue)) {
            writeAndWake(fd, path, records, record);
        }
        queue->writing.store(false);
        if (queue->queued.load() == nullptr) break;
    }
    waitUntilDone(record);
    return record->failure;
}
