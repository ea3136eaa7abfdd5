/*
 * Values whose percentiles the summary gives, kept whole so that every
 * percentile is exact at any count: the last few hundred thousand in
 * memory, the ones before them spilled to an unlinked temporary file (in
 * $TMPDIR, else /tmp; 8 bytes a value, gone when the process ends), so
 * that memory stays flat.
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

#include <memory>
#include <vector>

class Distribution {
public:
    // |inMemory|: the values kept in memory before they are spilled (and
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
    // errno of a failed spill (the values are then incomplete), or 0.
    int error() const { return error_; }

    static constexpr size_t kInMemory = size_t{1} << 18;

private:
    struct SpillFile;
    struct Closer {
        void operator()(SpillFile* f) const;
    };
    void spill();
    // Calls |f| with the key of every value, the spilled ones first.
    template <class F>
    void forEachKey(F f) const;
    std::vector<uint64_t> selectKeys(const std::vector<uint64_t>& ranks) const;

    size_t inMemory_;
    std::vector<double> values_;  // the last ones, in memory
    std::unique_ptr<SpillFile, Closer> spill_;
    size_t spilled_ = 0;
    size_t count_ = 0;
    double min_ = 0, max_ = 0;
    int error_ = 0;
};

#endif  // FLP_DISTRIBUTION_H
