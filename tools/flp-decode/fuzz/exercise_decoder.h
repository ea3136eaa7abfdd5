// Runs every decoding path and output format over |bytes|: what the fuzzer
// drives and what the kept crashers are replayed through.
#ifndef FLP_EXERCISE_DECODER_H
#define FLP_EXERCISE_DECODER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "flp_decode.h"
#include "flp_format.h"

inline void exerciseDecoder(const uint8_t* bytes, size_t size) {
    for (bool checkHeader : {true, false}) {
        DecodeOptions options;
        options.checkHeader = checkHeader;
        std::vector<DecodedRecord> records;
        std::vector<DecodeError> errors;
        decodeStream(bytes, size, options, /*lenient=*/true, &records, &errors);
        for (const DecodedRecord& r : records) {
            formatTable(r);
            formatJson(r);
            formatCsv(r);
        }
        SvgSummary summary;
        renderSvg(records, &summary);
    }
}

#endif  // FLP_EXERCISE_DECODER_H
