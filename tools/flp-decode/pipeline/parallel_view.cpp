#include "pipeline/parallel_view.h"

#include <errno.h>
#include <sys/types.h>
#include <unistd.h>

#include <deque>
#include <future>
#include <memory>
#include <vector>

namespace {

// One chunk: its bytes and everything formatted from them, the job's own.
struct Job {
    size_t number = 0;  // of its first record in the input
    size_t offset = 0;  // of its first byte, from where the reading started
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
    const TextView settings = partOf(*view->view());  // every job's view starts as this
    std::deque<std::pair<std::unique_ptr<Job>, std::future<void>>> flight;
    size_t next = 0;
    bool more = true;
    while (true) {
        while (more && flight.size() < static_cast<size_t>(how.jobs)) {
            auto job = std::make_unique<Job>();
            job->number = next * how.chunkRecords;
            job->offset = next * chunkBytes;
            job->view = settings;
            if (how.summary != nullptr) {
                job->part = std::make_unique<Summary>();
                job->part->partial = true;
            }
            ++next;
            Job* raw = job.get();
            flight.emplace_back(std::move(job), std::async(std::launch::async, [=, &how] {
                                    formatChunk(fd, start, chunkBytes, how, raw);
                                }));
        }
        if (flight.empty()) return result;
        flight.front().second.get();
        Job& job = *flight.front().first;
        if (job.readError != 0) {
            result.readError = job.readError;
            return result;
        }
        if (job.chunkBytes < chunkBytes) more = false;  // the input ends in this chunk
        if (!job.whole) break;
        if (job.part) {
            how.summary->takePart(*job.part);
        } else {
            appendPart(view->view(), job.view, job.text, &out->buffer);
        }
        pipeline->addPassed(job.passed);
        if (!flush(out)) {
            result.stopped = true;
            return result;
        }
        flight.pop_front();
    }
    // From the first chunk that is not whole, as the serial path reads it.
    const size_t number = flight.front().first->number, offset = flight.front().first->offset;
    flight.clear();  // waits for what is still being formatted
    if (fseeko(in, start + static_cast<off_t>(offset), SEEK_SET) != 0) {
        result.readError = errno;
        return result;
    }
    return decodeFileFrom(in, how.decode, how.lenient, pipeline, number, offset);
}
