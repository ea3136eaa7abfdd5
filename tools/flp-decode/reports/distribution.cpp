#include "reports/distribution.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

struct Distribution::SpillFile {
    int fd = -1;
};

void Distribution::Closer::operator()(SpillFile* f) const {
    if (f->fd >= 0) close(f->fd);
    delete f;
}

namespace {

constexpr size_t kReadValues = 1 << 16;  // read back 512 KB at a time
constexpr int kDigitBits = 16;            // a radix pass counts by 16 bits

// The values' order as unsigned integers: negatives reversed below the
// positives.
uint64_t keyOf(double v) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof(bits));
    return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

double valueOf(uint64_t key) {
    const uint64_t bits = key >> 63 ? key & ~(uint64_t{1} << 63) : ~key;
    double v;
    memcpy(&v, &bits, sizeof(v));
    return v;
}

// An unlinked file in $TMPDIR (or /tmp): nothing is left of it after the
// process, however it ends.
int openSpill() {
    const char* env = getenv("TMPDIR");
    const std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = dir + "/.flp-decode-values-XXXXXX";
    fd = mkstemp(&name[0]);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

bool writeAll(int fd, const double* v, size_t n, size_t at) {
    const char* p = reinterpret_cast<const char*>(v);
    size_t left = n * sizeof(double);
    off_t offset = static_cast<off_t>(at * sizeof(double));
    while (left > 0) {
        const ssize_t w = pwrite(fd, p, left, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w, left -= static_cast<size_t>(w), offset += w;
    }
    return true;
}

}  // namespace

void Distribution::add(double v) {
    if (isnan(v)) return;
    v = v == 0 ? 0.0 : v;  // -0 and 0 are one value
    min_ = count_ == 0 ? v : std::min(min_, v);
    max_ = count_ == 0 ? v : std::max(max_, v);
    ++count_;
    values_.push_back(v);
    if (values_.size() >= inMemory_) spill();
}

void Distribution::spill() {
    if (!spill_ && error_ == 0) {
        spill_.reset(new SpillFile);
        spill_->fd = openSpill();
        if (spill_->fd < 0) error_ = errno;
    }
    if (error_ == 0 && !writeAll(spill_->fd, values_.data(), values_.size(), spilled_)) {
        error_ = errno != 0 ? errno : EIO;
    }
    spilled_ += values_.size();
    values_.clear();
}

template <class F>
void Distribution::forEachKey(F f) const {
    if (spilled_ > 0 && error_ == 0) {
        std::vector<double> block(kReadValues);
        for (size_t at = 0; at < spilled_; at += kReadValues) {
            const size_t n = std::min(kReadValues, spilled_ - at);
            const ssize_t got = pread(spill_->fd, block.data(), n * sizeof(double),
                                      static_cast<off_t>(at * sizeof(double)));
            const size_t values = got > 0 ? static_cast<size_t>(got) / sizeof(double) : 0;
            for (size_t i = 0; i < values; ++i) f(keyOf(block[i]));
        }
    }
    for (double v : values_) f(keyOf(v));
}

void Distribution::merge(const Distribution& other) {
    if (other.error_ != 0 && error_ == 0) error_ = other.error_;
    other.forEachKey([this](uint64_t k) { add(valueOf(k)); });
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

bool within(uint64_t key, const Target& t) {
    return t.bits == 0 || key >> (64 - t.bits) == t.prefix;
}

// After a count of |t|'s bucket by the next 16 bits: the bucket it is in.
void narrow(Target* t, const std::vector<size_t>& counts) {
    size_t below = 0, digit = 0;
    while (below + counts[digit] <= t->rank) below += counts[digit++];
    t->rank -= below;
    t->prefix = t->prefix << kDigitBits | digit;
    t->bits += kDigitBits;
    t->bucket = counts[digit];
    if (t->bits == 64) t->done = true, t->key = t->prefix;  // every bit known: one value
}

}  // namespace

// The keys of the given ranks (each below count()). A pass over the values
// either counts each open target's bucket by its next 16 bits or, once a
// bucket is small, gathers it to sort.
std::vector<uint64_t> Distribution::selectKeys(const std::vector<uint64_t>& ranks) const {
    std::vector<Target> targets(ranks.size());
    for (size_t i = 0; i < ranks.size(); ++i) targets[i].rank = ranks[i], targets[i].bucket = count_;
    const auto open = [&] {
        return std::any_of(targets.begin(), targets.end(), [](const Target& t) { return !t.done; });
    };
    while (open()) {
        // Targets in one bucket share its count or its gathering.
        std::vector<size_t> owner(targets.size());
        std::vector<std::vector<size_t>> counts(targets.size());
        std::vector<std::vector<uint64_t>> gathered(targets.size());
        for (size_t i = 0; i < targets.size(); ++i) {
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
        forEachKey([&](uint64_t key) {
            for (size_t i = 0; i < targets.size(); ++i) {
                const Target& t = targets[i];
                if (t.done || owner[i] != i || !within(key, t)) continue;
                if (counts[i].empty()) {
                    gathered[i].push_back(key);
                } else {
                    ++counts[i][(key >> (64 - kDigitBits - t.bits)) & 0xffff];
                }
            }
        });
        for (size_t i = 0; i < targets.size(); ++i) {
            Target& t = targets[i];
            if (t.done) continue;
            const size_t o = owner[i];
            if (!counts[o].empty()) {
                narrow(&t, counts[o]);
                continue;
            }
            std::vector<uint64_t>& keys = gathered[o];
            std::nth_element(keys.begin(), keys.begin() + static_cast<long>(t.rank), keys.end());
            t.key = keys[t.rank];
            t.done = true;
        }
    }
    std::vector<uint64_t> keys;
    for (const Target& t : targets) keys.push_back(t.key);
    return keys;
}

std::vector<double> Distribution::quantiles(const std::vector<double>& qs) const {
    std::vector<double> out(qs.size(), NAN);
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
        const double a = valueOf(keys[2 * i]), b = valueOf(keys[2 * i + 1]), t = fractions[i];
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
    forEachKey([&](uint64_t key) { n += key > bound; });
    return n;
}
