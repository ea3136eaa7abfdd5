/*
 * Values whose percentiles the summary gives, kept whole so that every
 * percentile is exact at any count: the first kDistinct distinct values
 * counted by value, the others listed, the last few hundred thousand of
 * them in memory and the ones before in blocks of one unlinked temporary
 * file of the process (in $TMPDIR, else /tmp; 8 bytes a value, gone when
 * the process ends), so that memory stays flat.
 *
 * A percentile is numpy's default ("linear", Hyndman and Fan's type 7):
 * the values sorted, h = q (n - 1), and the value between the order
 * statistics floor(h) and floor(h) + 1 at h's fraction, computed as numpy
 * computes it. The order statistics are found by a radix selection on the
 * values' bits: a pass over the values counts them by their next 16 bits,
 * until a bucket is small enough to be sorted in memory.
 */
#ifndef FLP_DISTRIBUTION_H
#define FLP_DISTRIBUTION_H

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

class Distribution {
public:
    // |inMemory|: the values listed in memory before they are spilled (and
    // the size of a bucket sorted in memory); small in the tests.
    explicit Distribution(size_t inMemory = kInMemory) : inMemory_(inMemory) {}
    Distribution(Distribution&&) = default;
    Distribution& operator=(Distribution&&) = default;

    void add(double v);  // NaN is not a value and is left out; -0 is 0
    // Adds every value of |other|.
    void merge(const Distribution& other);
    size_t count() const { return count_; }
    double min() const { return min_; }
    double max() const { return max_; }
    // q in [0, 1]: numpy.percentile(values, 100 q); NaN when empty.
    double quantile(double q) const;
    // Several at once, in fewer passes over a spill.
    std::vector<double> quantiles(const std::vector<double>& qs) const;
    // How many values are greater than |v|: exact.
    size_t countAbove(double v) const;
    // Done with adding: the values in memory go to the spill, and with
    // |keepOnly| set only the quantiles |keepOnly| names are kept (and
    // asked for after); the memory is given back either way.
    void settle(const std::vector<double>* keepOnly);
    // errno of a failed spill (the values are then incomplete), or 0.
    int error() const { return error_; }
    // The bytes of memory its values take.
    size_t bytesInMemory() const {
        return table_.capacity() * sizeof(table_[0]) + values_.capacity() * sizeof(double) +
               blocks_.capacity() * sizeof(blocks_[0]);
    }

    static constexpr size_t kInMemory = size_t{1} << 18;
    static constexpr size_t kDistinct = 1024;  // values counted by value

private:
    void addKey(uint64_t key, uint64_t n);
    bool countKey(uint64_t key, uint64_t n);
    void spillValues();
    // Calls |f| with the key and weight of every value.
    template <class F>
    void forEachKey(F f) const;
    std::vector<uint64_t> selectKeys(const std::vector<uint64_t>& ranks) const;

    size_t inMemory_;
    std::vector<std::pair<uint64_t, uint64_t>> table_;  // key and count, open addressing
    size_t distinct_ = 0;
    // The key counted in the table last and its slot (0: none), which a
    // run of one value adds to straight.
    uint64_t lastKey_ = 0;
    size_t lastSlot_ = 0;
    std::vector<double> values_;                       // listed, the last ones
    std::vector<std::pair<uint64_t, size_t>> blocks_;  // spilled: offset and values
    size_t count_ = 0;
    double min_ = 0, max_ = 0;
    int error_ = 0;
    std::vector<std::pair<double, double>> settled_;  // q and its quantile, once settled
    bool frozen_ = false;
};

#endif  // FLP_DISTRIBUTION_H
