#include "reports/distribution.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "model/temporary_folder.h"

namespace {

constexpr size_t kReadValues = 1 << 16;                 // read back 512 KB at a time
constexpr int kDigitBits = 16;                          // a radix pass counts by 16 bits
constexpr size_t kSlots = 2 * Distribution::kDistinct;  // the table at most half full
static_assert((kSlots & (kSlots - 1)) == 0, "the table's slots are found by a mask");

// The values' order as unsigned integers: negatives reversed below the
// positives. No value (NaN is none) has the key 0, which marks a free slot.
uint64_t keyOf(double v) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof(bits));
    return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

double valueOfKey(uint64_t key) {
    const uint64_t bits = key >> 63 ? key & ~(uint64_t{1} << 63) : ~key;
    double v;
    memcpy(&v, &bits, sizeof(v));
    return v;
}

// An unlinked file in temporaryFolder(): nothing is left of it after the
// process, however it ends.
int openSpill() {
    const std::string dir = temporaryFolder();
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = dir + "/.flp-decode-values-XXXXXX";
    fd = mkstemp(&name[0]);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

// The process's one spill file, which every distribution appends blocks to.
struct SpillArena {
    std::mutex lock;
    int fd = -1;
    uint64_t end = 0;  // bytes written
    int error = 0;
};

SpillArena& spillArena() {
    static SpillArena arena;
    return arena;
}

// Appends |n| values to the spill; false, with errno in |*error|, when it
// cannot.
bool appendToSpill(const double* v, size_t n, uint64_t* at, int* error) {
    SpillArena& a = spillArena();
    std::lock_guard<std::mutex> hold(a.lock);
    if (a.fd < 0 && a.error == 0) {
        a.fd = openSpill();
        if (a.fd < 0) a.error = errno;
    }
    if (a.error != 0) {
        *error = a.error;
        return false;
    }
    const char* p = reinterpret_cast<const char*>(v);
    size_t left = n * sizeof(double);
    off_t offset = static_cast<off_t>(a.end);
    while (left > 0) {
        const ssize_t w = pwrite(a.fd, p, left, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *error = w < 0 ? errno : EIO;
            return false;
        }
        p += w, left -= static_cast<size_t>(w), offset += w;
    }
    *at = a.end;
    a.end += n * sizeof(double);
    return true;
}

// Reads |n| values from |at| of the spill into |out|.
bool readSpill(uint64_t at, size_t n, double* out) {
    char* p = reinterpret_cast<char*>(out);
    size_t left = n * sizeof(double);
    off_t offset = static_cast<off_t>(at);
    while (left > 0) {
        const ssize_t r = pread(spillArena().fd, p, left, offset);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r, left -= static_cast<size_t>(r), offset += r;
    }
    return true;
}

size_t slotOf(uint64_t key) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & (kSlots - 1);
}

}  // namespace

void Distribution::add(double v) {
    if (isnan(v)) return;
    const uint64_t key = keyOf(v == 0 ? 0.0 : v);  // -0 and 0 are one value
    if (key == lastKey_) {  // the value counted last, again: its slot, min and max as they are
        ++table_[lastSlot_].second;
        ++count_;
        return;
    }
    addKey(key, 1);
}

// Counts |n| of |key| in the table: false when it is not there and the
// table holds kDistinct values already.
bool Distribution::countKey(uint64_t key, uint64_t n) {
    if (table_.empty()) table_.assign(kSlots, {0, 0});
    for (size_t i = slotOf(key);; i = (i + 1) & (kSlots - 1)) {
        if (table_[i].first == key) {
            table_[i].second += n;
            lastKey_ = key, lastSlot_ = i;
            return true;
        }
        if (table_[i].first == 0) {
            if (distinct_ >= kDistinct) return false;
            table_[i] = {key, n};
            ++distinct_;
            lastKey_ = key, lastSlot_ = i;
            return true;
        }
    }
}

void Distribution::addKey(uint64_t key, uint64_t n) {
    const double v = valueOfKey(key);
    min_ = count_ == 0 ? v : std::min(min_, v);
    max_ = count_ == 0 ? v : std::max(max_, v);
    count_ += n;
    if (countKey(key, n)) return;
    for (uint64_t i = 0; i < n; ++i) {
        values_.push_back(v);
        if (values_.size() >= inMemory_) spillValues();
    }
}

void Distribution::spillValues() {
    uint64_t at = 0;
    if (error_ == 0 && appendToSpill(values_.data(), values_.size(), &at, &error_)) {
        blocks_.emplace_back(at, values_.size());
    }
    values_.clear();
}

template <class F>
void Distribution::forEachKey(F f) const {
    for (const auto& slot : table_) {
        if (slot.first != 0) f(slot.first, slot.second);
    }
    std::vector<double> block;
    for (const auto& b : blocks_) {
        for (size_t at = 0; at < b.second; at += kReadValues) {
            const size_t n = std::min(kReadValues, b.second - at);
            block.resize(n);
            if (!readSpill(b.first + at * sizeof(double), n, block.data())) break;
            for (double v : block) f(keyOf(v), 1);
        }
    }
    for (double v : values_) f(keyOf(v), 1);
}

void Distribution::merge(const Distribution& other) {
    if (other.error_ != 0 && error_ == 0) error_ = other.error_;
    other.forEachKey([this](uint64_t k, uint64_t n) { addKey(k, n); });
}

void Distribution::settle(const std::vector<double>* keepOnly) {
    if (keepOnly != nullptr) {
        const std::vector<double> q = quantiles(*keepOnly);
        for (size_t i = 0; i < q.size(); ++i) settled_.emplace_back((*keepOnly)[i], q[i]);
        frozen_ = true;
        // New vectors, not {}: an empty list would keep the capacity.
        table_ = decltype(table_)(), blocks_ = decltype(blocks_)(), values_ = decltype(values_)();
        lastKey_ = 0;
        return;
    }
    if (!values_.empty()) spillValues();
    values_.shrink_to_fit();
}

namespace {

// One order statistic being looked for: the |rank|-th (from 0) of the
// values whose key starts with the |bits| bits of |prefix|; |bucket| of
// them.
struct Target {
    uint64_t prefix = 0;
    int bits = 0;
    uint64_t rank = 0;
    size_t bucket = 0;
    bool done = false;
    uint64_t key = 0;
};

bool keyWithin(uint64_t key, const Target& t) {
    return t.bits == 0 || key >> (64 - t.bits) == t.prefix;
}

// After a count of |t|'s bucket by the next 16 bits: the bucket it is in.
void narrowTarget(Target* t, const std::vector<size_t>& counts) {
    size_t below = 0, digit = 0;
    while (below + counts[digit] <= t->rank) below += counts[digit++];
    t->rank -= below;
    t->prefix = t->prefix << kDigitBits | digit;
    t->bits += kDigitBits;
    t->bucket = counts[digit];
    if (t->bits == 64) t->done = true, t->key = t->prefix;  // every bit known: one value
}

}  // namespace

namespace {

// The key of rank |rank| among |gathered|, keys with their counts.
uint64_t rankIn(std::vector<std::pair<uint64_t, uint64_t>>* gathered, bool* sorted, uint64_t rank) {
    if (!*sorted) std::sort(gathered->begin(), gathered->end());
    *sorted = true;
    uint64_t below = 0;
    for (const auto& g : *gathered) {
        if (below + g.second > rank) return g.first;
        below += g.second;
    }
    return gathered->empty() ? 0 : gathered->back().first;
}

}  // namespace

// The keys of the given ranks (each below count()). A pass over the values
// either counts each open target's bucket by its next 16 bits or, once a
// bucket is small, gathers it to sort; targets in one bucket share it.
std::vector<uint64_t> Distribution::selectKeys(const std::vector<uint64_t>& ranks) const {
    std::vector<Target> targets(ranks.size());
    for (size_t i = 0; i < ranks.size(); ++i)
        targets[i].rank = ranks[i], targets[i].bucket = count_;
    const auto open = [&] {
        return std::any_of(targets.begin(), targets.end(), [](const Target& t) { return !t.done; });
    };
    while (open()) {
        const size_t n = targets.size();
        std::vector<size_t> owner(n);
        std::vector<std::vector<size_t>> counts(n);
        std::vector<std::vector<std::pair<uint64_t, uint64_t>>> gathered(n);
        std::vector<char> sorted(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const Target& t = targets[i];
            owner[i] = i;
            for (size_t j = 0; j < i && owner[i] == i; ++j) {
                if (!targets[j].done && targets[j].bits == t.bits && targets[j].prefix == t.prefix)
                    owner[i] = j;
            }
            if (owner[i] == i && !t.done && t.bucket > inMemory_) {
                counts[i].assign(size_t{1} << kDigitBits, 0);
            }
        }
        forEachKey([&](uint64_t key, uint64_t weight) {
            for (size_t i = 0; i < n; ++i) {
                const Target& t = targets[i];
                if (t.done || owner[i] != i || !keyWithin(key, t)) continue;
                if (counts[i].empty()) {
                    gathered[i].emplace_back(key, weight);
                } else {
                    counts[i][(key >> (64 - kDigitBits - t.bits)) & 0xffff] += weight;
                }
            }
        });
        for (size_t i = 0; i < n; ++i) {
            Target& t = targets[i];
            if (t.done) continue;
            const size_t o = owner[i];
            if (!counts[o].empty()) {
                narrowTarget(&t, counts[o]);
                continue;
            }
            bool isSorted = sorted[o] != 0;
            t.key = rankIn(&gathered[o], &isSorted, t.rank);
            sorted[o] = isSorted;
            t.done = true;
        }
    }
    std::vector<uint64_t> keys;
    for (const Target& t : targets) keys.push_back(t.key);
    return keys;
}

std::vector<double> Distribution::quantiles(const std::vector<double>& qs) const {
    std::vector<double> out(qs.size(), NAN);
    if (frozen_) {  // only those kept
        for (size_t i = 0; i < qs.size(); ++i) {
            for (const auto& k : settled_) {
                if (k.first == qs[i]) out[i] = k.second;
            }
        }
        return out;
    }
    if (count_ == 0 || error_ != 0) return out;
    // numpy's "linear": the index h = (n - 1) q, between floor(h) and the
    // next, the last for h at or past n - 1.
    const uint64_t last = count_ - 1;
    std::vector<uint64_t> ranks;
    std::vector<double> fractions;
    for (double q : qs) {
        const double h = static_cast<double>(last) * q;
        const uint64_t lo = h >= static_cast<double>(last) ? last : static_cast<uint64_t>(floor(h));
        ranks.push_back(lo);
        ranks.push_back(lo == last ? last : lo + 1);
        fractions.push_back(lo == last ? 0 : h - static_cast<double>(lo));
    }
    const std::vector<uint64_t> keys = selectKeys(ranks);
    for (size_t i = 0; i < qs.size(); ++i) {
        const double a = valueOfKey(keys[2 * i]), b = valueOfKey(keys[2 * i + 1]), t = fractions[i];
        const double diff = b - a;  // numpy's _lerp, from whichever end is nearer
        out[i] = t >= 0.5 ? b - diff * (1 - t) : a + diff * t;
    }
    return out;
}

double Distribution::quantile(double q) const {
    return quantiles({q})[0];
}

size_t Distribution::countAbove(double v) const {
    if (isnan(v) || count_ == 0) return 0;
    const uint64_t bound = keyOf(v == 0 ? 0.0 : v);
    size_t n = 0;
    forEachKey([&](uint64_t key, uint64_t weight) { n += key > bound ? weight : 0; });
    return n;
}
