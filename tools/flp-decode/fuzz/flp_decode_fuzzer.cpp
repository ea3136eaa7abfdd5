// libFuzzer target: whatever the bytes, decoding and every output format
// neither crash nor read past the input.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "flp_decode.h"
#include "flp_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool checkHeader : {true, false}) {
        DecodeOptions options;
        options.checkHeader = checkHeader;
        std::vector<DecodedRecord> records;
        std::vector<DecodeError> errors;
        decodeStream(data, size, options, /*lenient=*/true, &records, &errors);
        for (const DecodedRecord& r : records) {
            formatTable(r);
            formatJson(r);
            formatCsv(r);
        }
        SvgSummary summary;
        renderSvg(records, &summary);
    }
    return 0;
}
