#include "pipeline/parallel_view.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "doors/words_stream.h"

namespace {

// One chunk: its bytes and everything formatted from them, the job's own.
struct Job {
    size_t number = 0;           // of its first record in the input
    size_t offset = 0;           // of its first byte, from where the reading started
    std::vector<uint8_t> bytes;  // the chunk and the record after it
    size_t chunkBytes = 0;       // of |bytes|, the chunk's own
    int readError = 0;
    bool whole = true;  // every record of the chunk good and whole
    TextView view;
    TextBuffer text;
    std::unique_ptr<Summary> part;  // --summary: in place of the view
    size_t passed = 0;
};

void readChunk(int fd, off_t start, size_t chunkBytes, Job* job) {
    job->bytes.resize(chunkBytes + FLP_BATCH_RECORD_SIZE);
    size_t have = 0;
    while (have < job->bytes.size()) {
        const ssize_t n = pread(fd, job->bytes.data() + have, job->bytes.size() - have,
                                start + static_cast<off_t>(job->offset + have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            job->readError = errno;
            return;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    job->bytes.resize(have);
    job->chunkBytes = have < chunkBytes ? have : chunkBytes;
}

void formatChunk(int fd, off_t start, size_t chunkBytes, const ParallelReading& how, Job* job) {
    readChunk(fd, start, chunkBytes, job);
    if (job->readError != 0) return;
    DecodedRecord record, filtered;
    DecodeError error;
    for (size_t at = 0; at < job->chunkBytes; at += FLP_BATCH_RECORD_SIZE) {
        if (!decodeStreamRecord(job->bytes.data() + at, job->bytes.size() - at,
                                job->number + at / FLP_BATCH_RECORD_SIZE, job->offset + at,
                                how.decode, how.lenient, &record, &error)) {
            job->whole = false;  // a torn tail fails here too: fewer bytes than a record
            return;
        }
        const DecodedRecord* passing = &record;
        if (how.filters.active()) {
            if (!applyFilters(how.filters, record, &filtered)) continue;
            passing = &filtered;
        }
        job->passed += passingCount(*passing);
        if (job->part) {
            addToSummary(job->part.get(), *passing);
        } else {
            appendRecord(&job->view, *passing, &job->text);
        }
    }
}

// A fixed pool of threads and twice as many jobs, each job's buffers kept
// from chunk to chunk. Chunk k is formatted in job k % jobs.size(); a job
// passes between a worker and the main thread under the mutex, so that
// only one of them holds it at a time.
class JobPool {
public:
    JobPool(int fd, off_t start, const ParallelReading& how, const TextView& settings)
        : fd_(fd),
          start_(start),
          how_(how),
          settings_(settings),
          jobs_(2 * static_cast<size_t>(how.jobs)),
          state_(jobs_.size(), kFree) {
        // A thread the system will not start (ulimit -u, ulimit -v) means
        // fewer threads, said; with none, the main thread formats each
        // chunk itself when it takes it.
        for (int i = 0; i < how.jobs; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error& e) {
                sayOn(STDERR_FILENO,
                      strprintf("flp-decode: -j %d: %zu of the threads could be started (%s); "
                                "going on "
                                "with %zu",
                                how.jobs, workers_.size(), strerror(e.code().value()),
                                workers_.empty() ? static_cast<size_t>(1) : workers_.size()));
                break;
            }
        }
    }
    ~JobPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    // Chunk |k|, formatted: waits for it.
    Job& take(size_t k) {
        if (workers_.empty()) {
            Job& job = jobs_[k % jobs_.size()];
            reset(&job, k);
            formatChunk(fd_, start_, chunkBytes(), how_, &job);
            return job;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return state_[k % jobs_.size()] == kDone; });
        return jobs_[k % jobs_.size()];
    }
    // Done with chunk |k|: its job takes a later chunk.
    void give(size_t k) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_[k % jobs_.size()] = kFree;
        }
        changed_.notify_all();
    }
    // No chunk from |k| on is wanted.
    void stopAt(size_t k) {
        std::lock_guard<std::mutex> lock(mutex_);
        limit_ = k;
    }

private:
    enum State { kFree, kBusy, kDone };
    size_t chunkBytes() const { return how_.chunkRecords * FLP_BATCH_RECORD_SIZE; }
    void work() {
        while (true) {
            size_t k;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopping_ || (next_ < limit_ && state_[next_ % jobs_.size()] == kFree);
                });
                if (stopping_) return;
                k = next_++;
                state_[k % jobs_.size()] = kBusy;
            }
            Job& job = jobs_[k % jobs_.size()];
            reset(&job, k);
            formatChunk(fd_, start_, chunkBytes(), how_, &job);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                state_[k % jobs_.size()] = kDone;
            }
            changed_.notify_all();
        }
    }
    void reset(Job* job, size_t k) const {
        job->number = k * how_.chunkRecords;
        job->offset = k * chunkBytes();
        job->readError = 0;
        job->whole = true;
        job->view = settings_;
        job->text.clear();
        job->passed = 0;
        if (how_.summary != nullptr) {
            job->part = std::make_unique<Summary>();
            job->part->partial = true;
        }
    }

    const int fd_;
    const off_t start_;
    const ParallelReading& how_;
    const TextView settings_;  // every job's view starts as this
    std::vector<Job> jobs_;
    std::vector<State> state_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;  // the next chunk a worker takes
    size_t limit_ = SIZE_MAX;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace

StreamResult decodeInParallel(FILE* in, const ParallelReading& how, ViewSink* view,
                              RecordPipeline* pipeline, Output* out) {
    StreamResult result;
    const int fd = fileno(in);
    const off_t start = ftello(in);
    if (start < 0) {
        result.readError = errno;
        return result;
    }
    const size_t chunkBytes = how.chunkRecords * FLP_BATCH_RECORD_SIZE;
    size_t k = 0;
    {
        JobPool pool(fd, start, how, partOf(*view->view()));
        for (;; ++k) {
            Job& job = pool.take(k);
            // A chunk the job could not read, or not all good: the serial
            // path reads it, saying and keeping what one thread would.
            if (job.readError != 0 || !job.whole) break;
            bool written = true;
            if (job.part) {
                how.summary->takePart(*job.part);
            } else {
                // Written from the job's buffer, which it keeps for its next chunk.
                const TextSpan span = takePart(view->view(), job.view, job.text);
                written = writeThrough(out, span.data, span.size);
            }
            pipeline->addPassed(job.passed);
            const bool last = job.chunkBytes < chunkBytes;  // the input ends in this chunk
            if (last) pool.stopAt(k + 1);
            if (!written || !flush(out)) {
                result.stopped = true;
                return result;
            }
            if (last) return result;
            pool.give(k);
        }
    }  // the pool ends: what is still being formatted is waited for
    // From the first chunk that is not whole, as the serial path reads it.
    const size_t number = k * how.chunkRecords, offset = k * chunkBytes;
    if (fseeko(in, start + static_cast<off_t>(offset), SEEK_SET) != 0) {
        result.readError = errno;
        return result;
    }
    return decodeFileFrom(in, how.decode, how.lenient, pipeline, number, offset);
}
