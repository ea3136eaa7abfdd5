#include "model/track_points.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <queue>
#include <string>

#include "model/temporary_folder.h"

namespace {

// Points a reader takes at a time: 425 KB.
constexpr size_t kReadBlock = 4096;
// Runs merged at once, each through a buffer of kMergeBlock points: 6.8 MB
// in all, and one level of merging for up to 16 million points.
constexpr size_t kFanIn = 256;
constexpr size_t kMergeBlock = 256;

// A stretch of points in a file, in order.
struct Run {
    size_t at, count;
};

// Copies |n| points from |from| (at |at|) to the end of |to| (at |toAt|).
bool copyPoints(const SpillFile& from, size_t at, size_t n, SpillFile* to, size_t toAt) {
    std::vector<TrackPoint> block(std::min(n, kReadBlock));
    for (size_t done = 0; done < n; done += block.size()) {
        const size_t k = std::min(block.size(), n - done);
        from.load(at + done, block.data(), k);
        if (!to->store(toAt + done, block.data(), k)) return false;
    }
    return true;
}

// The runs of |in| merged into one run of |out| at |outAt|.
struct RunCursor {
    Run run;
    size_t next = 0;  // of the run, read into block
    std::vector<TrackPoint> block;
    size_t inBlock = 0;

    bool fill(const SpillFile& in) {
        if (next == run.count) return false;
        const size_t n = std::min(kMergeBlock, run.count - next);
        block.resize(n);
        in.load(run.at + next, block.data(), n);
        next += n;
        inBlock = 0;
        return true;
    }
    const TrackPoint& current() const { return block[inBlock]; }
};

bool mergeRuns(const SpillFile& in, const Run* runs, size_t n, PointOrder less, SpillFile* out,
               size_t outAt) {
    std::vector<RunCursor> cursors(n);
    const auto later = [&](size_t a, size_t b) {
        return less(cursors[b].current(), cursors[a].current());
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heap(later);
    for (size_t i = 0; i < n; ++i) {
        cursors[i].run = runs[i];
        if (cursors[i].fill(in)) heap.push(i);
    }
    std::vector<TrackPoint> written;
    written.reserve(kReadBlock);
    size_t at = outAt;
    while (!heap.empty()) {
        const size_t i = heap.top();
        heap.pop();
        written.push_back(cursors[i].current());
        if (++cursors[i].inBlock < cursors[i].block.size() || cursors[i].fill(in)) heap.push(i);
        if (written.size() == kReadBlock || heap.empty()) {
            if (!out->store(at, written.data(), written.size())) return false;
            at += written.size();
            written.clear();
        }
    }
    return true;
}

}  // namespace

SpillFile::~SpillFile() {
    if (fd_ >= 0) close(fd_);
}

bool SpillFile::open() {
    std::string path = temporaryFolder() + "/flp-decode-spill-XXXXXX";
    fd_ = mkstemp(&path[0]);
    if (fd_ < 0) return false;
    unlink(path.c_str());  // gone with the process, whatever becomes of it
    return true;
}

bool SpillFile::store(size_t at, const TrackPoint* points, size_t n) {
    const char* bytes = reinterpret_cast<const char*>(points);
    size_t left = n * sizeof(TrackPoint);
    off_t offset = static_cast<off_t>(at * sizeof(TrackPoint));
    while (left > 0) {
        const ssize_t w = pwrite(fd_, bytes, left, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        bytes += w, left -= static_cast<size_t>(w), offset += w;
    }
    return true;
}

void SpillFile::load(size_t at, TrackPoint* points, size_t n) const {
    char* bytes = reinterpret_cast<char*>(points);
    size_t left = n * sizeof(TrackPoint);
    off_t offset = static_cast<off_t>(at * sizeof(TrackPoint));
    while (left > 0) {
        const ssize_t r = pread(fd_, bytes, left, offset);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            fprintf(stderr, "flp-decode: cannot read back the track's spill file in %s\n",
                    temporaryFolder().c_str());
            abort();
        }
        bytes += r, left -= static_cast<size_t>(r), offset += r;
    }
}

TrackPoints& TrackPoints::operator=(const TrackPoints& other) {
    file_ = other.file_;  // shared: written again only through a copy of its own (spill)
    onDisk_ = other.onDisk_;
    memory_ = other.memory_;
    memoryOnly_ = other.memoryOnly_;
    return *this;
}

void TrackPoints::push_back(const TrackPoint& p) {
    if (memory_.size() >= kMemoryPoints && !memoryOnly_) spillPoints();
    if (memory_.capacity() == memory_.size() && memory_.size() < kMemoryPoints) {
        memory_.reserve(std::min(kMemoryPoints, std::max<size_t>(1024, memory_.size() * 2)));
    }
    memory_.push_back(p);
}

// The points in memory written after those in the file: into a file of
// this store's own (a copy shares its original's until then).
void TrackPoints::spillPoints() {
    if (!file_ || file_.use_count() > 1) {
        auto own = std::make_shared<SpillFile>();
        if (!own->open() || (onDisk_ > 0 && !copyPoints(*file_, 0, onDisk_, own.get(), 0))) {
            memoryOnly_ = true;
            return;
        }
        file_ = own;
    }
    if (!file_->store(onDisk_, memory_.data(), memory_.size())) {
        memoryOnly_ = true;  // the disk is full: the rest stays in memory
        return;
    }
    onDisk_ += memory_.size();
    memory_.clear();
}

TrackPoint TrackPoints::operator[](size_t i) const {
    if (i >= onDisk_) return memory_[i - onDisk_];
    TrackPoint p;
    file_->load(i, &p, 1);
    return p;
}

namespace {

// The points of |points| in runs of kMemoryPoints, each sorted in memory,
// into |runs|; false on a write error.
bool sortedRuns(const TrackPoints& points, PointOrder less, SpillFile* runs,
                std::vector<Run>* sorted) {
    std::vector<TrackPoint> run;
    run.reserve(kMemoryPoints);
    PointReader reader(points);
    size_t at = 0;
    for (const TrackPoint* p = reader.next();; p = reader.next()) {
        if (p != nullptr) run.push_back(*p);
        if (run.size() == kMemoryPoints || (p == nullptr && !run.empty())) {
            std::sort(run.begin(), run.end(), less);
            if (!runs->store(at, run.data(), run.size())) return false;
            sorted->push_back(Run{at, run.size()});
            at += run.size();
            run.clear();
        }
        if (p == nullptr) return true;
    }
}

// One level of merging: every kFanIn runs of |in| made one in |out|.
bool mergeLevel(const SpillFile& in, std::vector<Run>* runs, PointOrder less, SpillFile* out) {
    std::vector<Run> next;
    for (size_t i = 0; i < runs->size(); i += kFanIn) {
        const size_t n = std::min(kFanIn, runs->size() - i);
        size_t count = 0;
        for (size_t k = 0; k < n; ++k) count += (*runs)[i + k].count;
        if (!mergeRuns(in, &(*runs)[i], n, less, out, (*runs)[i].at)) return false;
        next.push_back(Run{(*runs)[i].at, count});
    }
    runs->swap(next);
    return true;
}

}  // namespace

void TrackPoints::sort(PointOrder less) {
    if (onDisk_ > 0) {
        auto runs = std::make_shared<SpillFile>();
        std::vector<Run> sorted;
        bool ok = runs->open() && sortedRuns(*this, less, runs.get(), &sorted);
        while (ok && sorted.size() > 1) {
            auto merged = std::make_shared<SpillFile>();
            ok = merged->open() && mergeLevel(*runs, &sorted, less, merged.get());
            runs = merged;
        }
        if (ok) {
            file_ = runs;
            onDisk_ = sorted.front().count;
            memory_.clear();
            memory_.shrink_to_fit();
            return;
        }
        // No room on disk for the sort: the points sorted in memory instead.
        std::vector<TrackPoint> all;
        all.reserve(size());
        PointReader reader(*this);
        for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
            all.push_back(*p);
        }
        memory_.swap(all);
        file_.reset();
        onDisk_ = 0;
        memoryOnly_ = true;
    }
    std::sort(memory_.begin(), memory_.end(), less);
}

const TrackPoint* PointReader::next() {
    const size_t size = points_.size();
    if (at_ >= size) return nullptr;
    if (at_ >= points_.onDisk_) return &points_.memory_[at_++ - points_.onDisk_];
    if (block_.empty() || at_ >= blockStart_ + block_.size()) {
        const size_t n = std::min(kReadBlock, points_.onDisk_ - at_);
        block_.resize(n);
        points_.file_->load(at_, block_.data(), n);
        blockStart_ = at_;
    }
    return &block_[at_++ - blockStart_];
}
