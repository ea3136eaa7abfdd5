// libFuzzer target: whatever the bytes, decoding and every output format
// neither crash nor read past the input.
#include "exercise_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    exerciseDecoder(data, size);
    return 0;
}
