// Runs every decoding path and output format over |bytes|: what the fuzzer
// drives and what the kept crashers are replayed through.
#ifndef FLP_EXERCISE_DECODER_H
#define FLP_EXERCISE_DECODER_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "exports.h"
#include "flp_decode.h"
#include "text_views.h"

class ExerciseSink : public RecordSink {
public:
    bool record(const DecodedRecord& r) override {
        for (TextView& v : views) appendRecord(&v, r, &out);
        addToTrack(&track, r);
        out.clear();
        return true;
    }
    void badRecord(const DecodeError&) override {}

    TextView views[5];
    TextBuffer out;
    Track track;
};

inline void exerciseDecoder(const uint8_t* bytes, size_t size) {
    for (bool checkHeader : {true, false}) {
        DecodeOptions options;
        options.checkHeader = checkHeader;
        ExerciseSink sink;
        sink.views[1].wide = true;
        sink.views[2].format = TextFormat::Json;
        sink.views[3].format = TextFormat::JsonLines;
        sink.views[4].format = TextFormat::Csv;
        sink.views[4].fileColumn = true;
        sink.views[4].file = "fuzz, \"input\"";
        decodeBuffer(bytes, size, options, /*lenient=*/true, &sink);
        renderSvg(sink.track);
        renderGpx(sink.track);
        renderKml(sink.track);
        renderGeoJson(sink.track);
    }
}

#endif  // FLP_EXERCISE_DECODER_H
