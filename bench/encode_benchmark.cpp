// The library's own per-fix work without JNI: mask and entry encoding.
#include <benchmark/benchmark.h>

#include <vector>

#include "flp_batch_record.h"

namespace {

// Only timestamp, latitude and elapsed realtime vary with i. At i = 0 the elapsed realtime is 0,
// so that fix alone gets no HAS_ELAPSED_REALTIME bit.
FlpFix sampleFix(int i) {
    FlpFix f{};
    f.timestamp = 1766400000000 + i;
    f.latitude = 48.8584 + i * 1e-6;
    f.longitude = 2.2945;
    f.altitude = 35.5;
    f.speed = 1.5f;
    f.bearing = 90.0f;
    f.accuracy = 4.0f;
    f.verticalAccuracy = 6.0f;
    f.speedAccuracy = 0.5f;
    f.bearingAccuracy = 10.0f;
    f.conformityIndex = 0.9f;
    f.techMask = 0x13;
    f.elapsedRealtimeNanos = 1000000000LL * i;
    f.elapsedRealtimeUncertaintyNanos = 1e6;
    f.qualityType = 1;
    return f;
}

void BM_EncodeEntry(benchmark::State& state) {
    std::vector<uint8_t> record(FLP_BATCH_RECORD_SIZE);
    FlpFix fixes[FLP_BATCH_MAX_ENTRIES];
    // Built before the timed loop, so that filling the fixes is not counted.
    for (uint32_t i = 0; i < FLP_BATCH_MAX_ENTRIES; ++i) fixes[i] = sampleFix(static_cast<int>(i));
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeFlpBatchEntry(record.data(), i, fixes[i]));
        // Makes the bytes written to the record count as read; without it the compiler could drop
        // the stores as dead.
        benchmark::ClobberMemory();
        // Wraps to entry 0 after the last one, so the index stays inside the record.
        i = (i + 1) % FLP_BATCH_MAX_ENTRIES;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeEntry);

void BM_FlagsOnly(benchmark::State& state) {
    const FlpFix fix = sampleFix(3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(flpBatchFlags(fix));
    }
}
BENCHMARK(BM_FlagsOnly);

}  // namespace

BENCHMARK_MAIN();
