// The gaps the HTML report lists: every interval over the gap between
// consecutive fixes of one input drawn on the track (fixes with a
// position, in time order), the first kMaxGaps of them and how many there
// are. The summary's gaps are between its fixes in record order, with or
// without a position: on a track whose fixes all have one and whose time
// never goes back across records, the two are the same.
#include <vector>

#include "exports/html/html_parts.h"
#include "views/value_format.h"

namespace html {

std::vector<ListedGap> findGaps(const TrackPoints& points, int64_t gapMillis, size_t* total) {
    std::vector<ListedGap> gaps;
    *total = 0;
    std::vector<int64_t> last;  // each input's fix before, by time
    std::vector<bool> seen;
    PointReader reader(points);
    for (const TrackPoint* p = reader.next(); p != nullptr; p = reader.next()) {
        if (p->input >= last.size()) {
            last.resize(p->input + 1);
            seen.resize(p->input + 1);
        }
        const int64_t t = timeOf(*p);
        if (seen[p->input] && isGap(last[p->input], t, gapMillis)) {
            if (gaps.size() < kMaxGaps) {
                gaps.push_back({p->input, p->record, p->index, last[p->input], t});
            }
            ++*total;
        }
        last[p->input] = t;
        seen[p->input] = true;
    }
    return gaps;
}

void appendGaps(TextBuffer* out, const std::vector<ListedGap>& gaps, size_t total) {
    out->append("{\"gaps\": [");
    for (size_t i = 0; i < gaps.size(); ++i) {
        const ListedGap& g = gaps[i];
        out->append(strprintf("%s{\"input\": %u, \"record\": %u, \"index\": %u, \"from\": \"",
                              i == 0 ? "" : ",\n", g.input, g.record, g.index));
        appendIsoTime(out, g.from);
        out->append("\", \"to\": \"");
        appendIsoTime(out, g.to);
        out->append("\", \"seconds\": ");
        appendShortestReal(out, millisBetween(g.from, g.to) / 1000);
        out->push_back('}');
    }
    out->append(strprintf("], \"total\": %zu}", total));
}

}  // namespace html
