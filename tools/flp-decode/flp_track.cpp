/*
 * Collects decoded location fixes into a Track and renders them as GPX, KML, GeoJSON or an SVG
 * picture. An input is named with startTrackInput before its records go to addToTrack, which keeps
 * the fixes with usable coordinates and counts the others. Each renderer reads the Track without
 * changing it, gets the points by timestamp from inTimeOrder and returns the whole document as one
 * string. The renderers depend on nothing from one another, so they can run in any order; calling
 * putInTimeOrder first spares them a sorted copy.
 */
#include "flp_track.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>

#include "flp_format.h"

namespace {

constexpr double kMetresPerDegree = 111320.0;  // on a sphere of the WGS84 equatorial radius
constexpr double kDegreesPerRadian = 180 / M_PI;
constexpr int64_t kMillisPerSecond = 1000;

bool has(const FlpBatchLogEntry& e, uint16_t bit) {
    return (e.flags & bit) != 0;
}

// Declared apart from its body to carry the format attribute, which lets the compiler check the
// arguments against the format string.
std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string strprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Two passes, the first to measure and the second to write. A va_list is used up by one
    // vsnprintf, so the second pass needs its own copy, taken before the first pass runs.
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative length means a formatting error and gives an empty string. The size passed below
    // is one more than the string's, as vsnprintf ends with a NUL, which lands on the string's own
    // terminator.
    std::string out(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    vsnprintf(&out[0], out.size() + 1, format, again);
    va_end(again);
    return out;
}

// The one place where a timestamp is turned into signed milliseconds; sorting, time texts and the
// plot all go through it.
int64_t timeOf(const TrackPoint& p) {
    return static_cast<int64_t>(p.entry.timestamp);
}

// "N fixes, FIRST to LAST" of points in time order.
std::string span(const std::vector<TrackPoint>& points) {
    // Returns early because front() and back() of an empty vector are undefined.
    if (points.empty()) return "no fixes";
    return strprintf("%zu fixes, %s to %s", points.size(), isoTime(timeOf(points.front())).c_str(),
                     isoTime(timeOf(points.back())).c_str());
}

// Works in a single pass over the input, so the ampersand of an entity it has just written is not
// escaped again. Quotes are escaped too, which makes the result fit for a double-quoted attribute.
// Bytes of multi-byte UTF-8 characters, such as the degree sign, never equal one of the four
// characters and go through unchanged.
void appendXmlText(TextBuffer* out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '&': out->append("&amp;"); break;
            case '<': out->append("&lt;"); break;
            case '>': out->append("&gt;"); break;
            case '"': out->append("&quot;"); break;
            default: out->push_back(c);
        }
    }
}

// Formats on the stack and appends by length: writeIsoTime returns the end of what it wrote, so no
// terminator is looked for.
void appendTime(TextBuffer* out, int64_t millis) {
    char text[kIsoTimeMax];
    out->append(text, static_cast<size_t>(writeIsoTime(text, millis) - text));
}

// Longitudes unwrapped along the track, so that a step across the
// antimeridian is the short way (179.999 then -179.999 is 0.002 degrees).
std::vector<double> unwrappedLongitudes(const std::vector<TrackPoint>& points) {
    // Holds one value for each point at the same index, which renderSvg relies on when it pairs
    // lons[i] with points[i]. Values may leave the range -180 to 180.
    std::vector<double> lon;
    for (const TrackPoint& p : points) {
        double l = p.entry.longitude;
        if (!lon.empty()) {
            while (l - lon.back() > 180) l -= 360;
            while (l - lon.back() < -180) l += 360;
        }
        // The next point is compared with this unwrapped value, not with the raw one, so turns
        // round the globe add up: after 359, a raw 1 becomes 361.
        lon.push_back(l);
    }
    return lon;
}

// Back to [-180, 180) for labels: 190 gives fmod(370, 360) = 10, then -170.
double wrapLongitude(double lon) {
    lon = fmod(lon + 180, 360);
    // fmod keeps the sign of its first argument: -190 gives -10, which must become 350 before the
    // subtraction makes it 170.
    if (lon < 0) lon += 360;
    return lon - 180;
}

// True only if there is at least one point and every point has the bit and a finite altitude. The
// finite test looks at the altitude whatever |bit| is; both callers pass HAS_ALTITUDE.
bool allHave(const std::vector<TrackPoint>& points, uint16_t bit) {
    for (const TrackPoint& p : points) {
        if (!has(p.entry, bit) || !isfinite(p.entry.altitude)) return false;
    }
    return !points.empty();
}

}  // namespace

// Later records are credited to the name added last, so this has to be called before the first
// record of each input.
void startTrackInput(Track* track, const std::string& name) {
    track->inputs.push_back(name);
}

void addToTrack(Track* track, const DecodedRecord& record) {
    // Without a named input the track gets "-" as its only one; otherwise size() - 1 below would
    // wrap around on an empty list.
    if (track->inputs.empty()) track->inputs.push_back("-");
    for (uint32_t i = 0; i < record.count; ++i) {
        const FlpBatchLogEntry& e = record.entries[i];
        const double lat = e.latitude, lon = e.longitude;
        // The flag is tested first, so whatever coordinates a fix without the bit holds, it is
        // counted here and not as unusable. Each fix ends up in exactly one of three places:
        // withoutLatLong, unusable or points.
        if (!has(e, HAS_LAT_LONG)) {
            ++track->withoutLatLong;
        } else if (!isfinite(lat) || !isfinite(lon) || fabs(lat) > 90 || fabs(lon) > 180) {
            ++track->unusable;
        } else {
            // The point remembers where it came from (input, record, place in the record, batch),
            // because sorting by time later loses the order of arrival. The limits tested above
            // also hold for every stored point, and the antimeridian arithmetic in renderGeoJson
            // needs them.
            track->points.push_back(TrackPoint{e, static_cast<uint32_t>(track->inputs.size() - 1),
                                               static_cast<uint32_t>(record.number), i,
                                               track->batches});
        }
    }
    // Counted after the loop, so points carry batch numbers from 0 while the counter itself is the
    // total. A record with no usable fix still counts.
    ++track->batches;
}

namespace {

// Compares times only. Fixes with equal times count as equivalent, and the stable sorts then keep
// them in the order they were added.
bool earlier(const TrackPoint& a, const TrackPoint& b) {
    return timeOf(a) < timeOf(b);
}

// The track's points in time order: the points themselves when they are in
// it already, a sorted copy in |scratch| otherwise.
const std::vector<TrackPoint>& inTimeOrder(const Track& track, std::vector<TrackPoint>* scratch) {
    // The result refers either to the track's own points or to |scratch|, so both must outlive its
    // use. That is why each renderer declares its scratch vector before calling this.
    if (std::is_sorted(track.points.begin(), track.points.end(), earlier)) return track.points;
    *scratch = track.points;
    std::stable_sort(scratch->begin(), scratch->end(), earlier);
    return *scratch;
}

}  // namespace

// Sorts in place. After this inTimeOrder finds the points sorted and returns them without a copy,
// until a later addToTrack appends an earlier fix.
void putInTimeOrder(Track* track) {
    std::stable_sort(track->points.begin(), track->points.end(), earlier);
}

// --- GPX 1.1 ---

std::string renderGpx(const Track& track) {
    std::vector<TrackPoint> scratch;
    const std::vector<TrackPoint>& points = inTimeOrder(track, &scratch);
    TextBuffer out;
    out.append(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<gpx version=\"1.1\" creator=\"flp-decode\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\" "
            "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\" "
            "xmlns:flp=\"urn:keltra:flp-batch:1\">\n");
    out.append(" <metadata><name>FLP batch track</name><desc>");
    // With no points this reads "no fixes", the time is left out and the track segment stays
    // empty, but the document is still well-formed.
    appendXmlText(&out, span(points));
    out.append("</desc>");
    if (!points.empty()) {
        out.append("<time>");
        appendTime(&out, timeOf(points.front()));
        out.append("</time>");
    }
    out.append("</metadata>\n <trk><name>FLP batch track</name><trkseg>\n");
    for (const TrackPoint& p : points) {
        const FlpBatchLogEntry& e = p.entry;
        out.append("  <trkpt lat=\"");
        // XML decimals take no exponent, hence appendDecimal. The braces pick the overload without
        // allowing a narrowing conversion: they would not compile if the field had a wider type.
        appendDecimal(&out, double{e.latitude});
        out.append("\" lon=\"");
        appendDecimal(&out, double{e.longitude});
        out.append("\">");
        // The GPX schema fixes the order of the children of a track point: elevation, then time,
        // with the extensions last.
        if (has(e, HAS_ALTITUDE) && isfinite(e.altitude)) {
            out.append("<ele>");
            appendDecimal(&out, double{e.altitude});
            out.append("</ele>");
        }
        out.append("<time>");
        appendTime(&out, timeOf(p));
        out.append("</time>");
        // GPX 1.1 itself has no place for speed, course or accuracy: its
        // extensions do (Garmin's TrackPointExtension for speed and course).
        const bool speed = has(e, HAS_SPEED) && isfinite(e.speed);
        // The bit alone is not enough: a NaN or an infinity has no form as an XML decimal, so a
        // value that is not finite is treated as absent.
        const bool course = has(e, HAS_BEARING) && isfinite(e.bearing);
        const bool accuracy = has(e, HAS_ACCURACY) && isfinite(e.accuracy);
        // The wrappers are opened only when something goes inside, so a fix with none of the three
        // values gets no empty extensions element.
        if (speed || course || accuracy) {
            out.append("<extensions>");
            if (speed || course) {
                out.append("<gpxtpx:TrackPointExtension>");
                if (speed) {
                    out.append("<gpxtpx:speed>");
                    // Goes to the float overload on purpose: the shortest digits for the float 0.1
                    // are "0.1", while the same value widened to double needs 0.10000000149011612.
                    appendDecimal(&out, float{e.speed});
                    out.append("</gpxtpx:speed>");
                }
                if (course) {
                    out.append("<gpxtpx:course>");
                    appendDecimal(&out, float{e.bearing});
                    out.append("</gpxtpx:course>");
                }
                out.append("</gpxtpx:TrackPointExtension>");
            }
            if (accuracy) {
                out.append("<flp:accuracy>");
                appendDecimal(&out, float{e.accuracy});
                out.append("</flp:accuracy>");
            }
            out.append("</extensions>");
        }
        out.append("</trkpt>\n");
    }
    out.append(" </trkseg></trk>\n</gpx>\n");
    return out.str();
}

// --- KML 2.2 ---

namespace {

// KML order is longitude, latitude, altitude, joined by commas without spaces, because white space
// separates one position from the next.
void appendKmlCoordinates(TextBuffer* out, const FlpBatchLogEntry& e, bool altitude) {
    appendDecimal(out, double{e.longitude});
    out->push_back(',');
    appendDecimal(out, double{e.latitude});
    if (altitude) {
        out->push_back(',');
        appendDecimal(out, double{e.altitude});
    }
}

// An absent or non-finite value writes nothing at all, so a reader can't take it for a zero.
// |name| goes into the attribute unescaped and has to be plain text; the callers pass fixed names.
void appendKmlData(TextBuffer* out, const char* name, bool present, float value) {
    if (!present || !isfinite(value)) return;
    out->append("<Data name=\"");
    out->append(name);
    out->append("\"><value>");
    appendDecimal(out, value);
    out->append("</value></Data>");
}

}  // namespace

std::string renderKml(const Track& track) {
    std::vector<TrackPoint> scratch;
    const std::vector<TrackPoint>& points = inTimeOrder(track, &scratch);
    // A line has a single altitude mode for all its positions, so one fix without a usable
    // altitude takes the altitude off the whole line. The placemarks of the single fixes further
    // down decide for themselves.
    const bool altitude = allHave(points, HAS_ALTITUDE);
    TextBuffer out;
    out.append(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n"
            " <name>FLP batch track</name>\n <description>");
    appendXmlText(&out, span(points));
    // KML writes colours as alpha, blue, green, red: ff1b02d0 is the opaque form of kTrackColour's
    // #d0021b.
    out.append(
            "</description>\n"
            " <Style id=\"track\"><LineStyle><color>ff1b02d0</color><width>3</width>"
            "</LineStyle></Style>\n"
            " <Style id=\"fix\"><IconStyle><scale>0.5</scale></IconStyle></Style>\n");
    // A line needs two positions. With a single fix only its placemark is written.
    if (points.size() >= 2) {
        out.append(
                " <Folder><name>track</name>\n  <Placemark><name>FLP batch track</name>"
                "<TimeSpan><begin>");
        appendTime(&out, timeOf(points.front()));
        out.append("</begin><end>");
        appendTime(&out, timeOf(points.back()));
        out.append(
                "</end></TimeSpan><styleUrl>#track</styleUrl><LineString><tessellate>1"
                "</tessellate>");
        // When no mode is written, KML's default applies and the line is clamped to the ground.
        out.append(altitude ? "<altitudeMode>absolute</altitudeMode>" : "");
        out.append("<coordinates>\n");
        for (const TrackPoint& p : points) {
            out.append("   ");
            appendKmlCoordinates(&out, p.entry, altitude);
            out.push_back('\n');
        }
        out.append("  </coordinates></LineString></Placemark>\n </Folder>\n");
    }
    out.append(" <Folder><name>fixes</name>\n");
    for (const TrackPoint& p : points) {
        const FlpBatchLogEntry& e = p.entry;
        const bool alt = has(e, HAS_ALTITUDE) && isfinite(e.altitude);
        out.append("  <Placemark><name>");
        // The numbers are the record's own and the fix's place within it, as stored before
        // sorting, so they lead back to the decoded record even if the placemarks are in another
        // order.
        appendXmlText(&out, strprintf("record %u fix %u", p.record, p.index));
        out.append("</name><TimeStamp><when>");
        appendTime(&out, timeOf(p));
        out.append("</when></TimeStamp><styleUrl>#fix</styleUrl><ExtendedData>");
        appendKmlData(&out, "accuracy_m", has(e, HAS_ACCURACY), e.accuracy);
        appendKmlData(&out, "speed_mps", has(e, HAS_SPEED), e.speed);
        appendKmlData(&out, "bearing_deg", has(e, HAS_BEARING), e.bearing);
        out.append("<Data name=\"flags\"><value>");
        // At least three hex digits, padded with zeros: flags of 3 read 0x003. Unlike the values
        // above, the flags are written for every fix.
        out.append(strprintf("0x%03x", static_cast<unsigned>(e.flags)));
        out.append("</value></Data></ExtendedData><Point>");
        out.append(alt ? "<altitudeMode>absolute</altitudeMode>" : "");
        out.append("<coordinates>");
        appendKmlCoordinates(&out, e, alt);
        out.append("</coordinates></Point></Placemark>\n");
    }
    out.append(" </Folder>\n</Document>\n</kml>\n");
    return out.str();
}

// --- GeoJSON (RFC 7946) ---

namespace {

// Longitude comes first, as GeoJSON requires. JSON numbers may have an exponent, so appendShortest
// will do here where the XML views need appendDecimal. |alt| is ignored unless |altitude| is set.
void appendPosition(TextBuffer* out, double lon, double lat, bool altitude, double alt) {
    out->push_back('[');
    appendShortest(out, lon);
    out->append(", ");
    appendShortest(out, lat);
    if (altitude) {
        out->append(", ");
        appendShortest(out, alt);
    }
    out->push_back(']');
}

}  // namespace

std::string renderGeoJson(const Track& track) {
    std::vector<TrackPoint> scratch;
    const std::vector<TrackPoint>& points = inTimeOrder(track, &scratch);
    // Decides for all positions of the track line, so that they have the same number of
    // coordinates; each single point below decides for itself.
    const bool altitude = allHave(points, HAS_ALTITUDE);
    TextBuffer out;
    out.append("{\"type\": \"FeatureCollection\", \"features\": [");
    // True until a feature has been written. It places the commas, and at the end it tells an
    // empty collection from a filled one.
    bool first = true;
    if (points.size() >= 2) {
        // The track, cut where it crosses the antimeridian (RFC 7946, 3.1.9).
        std::vector<std::vector<size_t>> parts(1);
        // Grows together with |parts|, so it holds one latitude fewer than there are parts.
        std::vector<double> crossingLat;  // where part k ends and part k+1 starts
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0) {
                const double lon0 = points[i - 1].entry.longitude, lon1 = points[i].entry.longitude;
                // Stored longitudes lie within -180 to 180, so a jump of more than 180 means that
                // the shorter way between the two fixes crosses the antimeridian.
                if (fabs(lon1 - lon0) > 180) {
                    const double lat0 = points[i - 1].entry.latitude,
                                 lat1 = points[i].entry.latitude;
                    // Interpolates the latitude of the crossing. From (179, lat 10) to (-179, lat
                    // 20), to180 is 1 and step is -179 + 360 - 179 = 2, so the crossing is
                    // halfway, at latitude 15. Going west both numbers are negative and the ratio
                    // comes out the same.
                    const double to180 = lon0 > 0 ? 180 - lon0 : -180 - lon0;
                    const double step = lon0 > 0 ? lon1 + 360 - lon0 : lon1 - 360 - lon0;
                    crossingLat.push_back(lat0 + (lat1 - lat0) * to180 / step);
                    parts.emplace_back();
                }
            }
            // Runs for every point, straight after a new part is opened, so no part is empty and
            // front() and back() below are valid.
            parts.back().push_back(i);
        }
        out.append("\n{\"type\": \"Feature\", \"geometry\": {\"type\": ");
        // The several-part form opens one more bracket here; the matching one is written after the
        // loop over the parts.
        out.append(parts.size() == 1 ? "\"LineString\", \"coordinates\": "
                                     : "\"MultiLineString\", \"coordinates\": [");
        for (size_t k = 0; k < parts.size(); ++k) {
            if (k > 0) out.append(", ");
            out.push_back('[');
            bool firstPosition = true;
            const auto position = [&](double lon, double lat, double alt) {
                if (!firstPosition) out.append(", ");
                firstPosition = false;
                appendPosition(&out, lon, lat, altitude, alt);
            };
            if (k > 0) {  // from the antimeridian, on the side of this part
                const TrackPoint& p = points[parts[k].front()];
                // The sign of the neighbouring fix picks 180 or -180, so the line stays on one
                // side of the map. That longitude can't be 0, as no jump of more than 180 starts
                // or ends there. The altitude is the neighbour's, not interpolated.
                position(p.entry.longitude > 0 ? 180 : -180, crossingLat[k - 1], p.entry.altitude);
            }
            for (size_t i : parts[k]) {
                position(points[i].entry.longitude, points[i].entry.latitude,
                         points[i].entry.altitude);
            }
            if (k + 1 < parts.size()) {  // to the antimeridian
                const TrackPoint& p = points[parts[k].back()];
                // The same latitude opens the next part on the other side. These added ends also
                // give a part with a single fix the two positions that a line string needs.
                position(p.entry.longitude > 0 ? 180 : -180, crossingLat[k], p.entry.altitude);
            }
            out.push_back(']');
        }
        if (parts.size() > 1) out.push_back(']');
        out.append("}, \"properties\": {\"name\": \"FLP batch track\", \"fixes\": ");
        out.append(std::to_string(points.size()));
        out.append(", \"start\": \"");
        appendTime(&out, timeOf(points.front()));
        out.append("\", \"end\": \"");
        appendTime(&out, timeOf(points.back()));
        out.append("\"}}");
        first = false;
    }
    // Every fix also becomes a point feature of its own, whether or not a line was written.
    for (const TrackPoint& p : points) {
        const FlpBatchLogEntry& e = p.entry;
        out.append(first ? "\n" : ",\n");
        first = false;
        out.append("{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": ");
        const bool alt = has(e, HAS_ALTITUDE) && isfinite(e.altitude);
        appendPosition(&out, e.longitude, e.latitude, alt, e.altitude);
        out.append("}, \"properties\": ");
        // The input's name is given only when there are several inputs; p.input is the index that
        // addToTrack stored.
        appendFixJson(&out, e, p.record, p.index,
                      track.inputs.size() > 1 ? track.inputs[p.input].c_str() : nullptr);
        out.push_back('}');
    }
    // An empty track closes the array on the same line; otherwise the closing bracket gets a line
    // of its own.
    out.append(first ? "]}\n" : "\n]}\n");
    return out.str();
}

// --- SVG: a map of the track and a plot of accuracy and speed in time ---

namespace {

// The page is four bands stacked from the top: 56 + 520 + 230 + 30 gives a height of 836. The map
// and the plot take their positions from these, so a changed height moves what lies below it.
constexpr double kWidth = 900;
constexpr double kTitleHeight = 56;
constexpr double kMapHeight = 520;
constexpr double kPlotHeight = 230;
constexpr double kFooterHeight = 30;
constexpr double kHeight = kTitleHeight + kMapHeight + kPlotHeight + kFooterHeight;
constexpr double kMargin = 60;

// Some labels in renderSvg repeat these colours as literals in their style text, so a change here
// needs the same change there.
const char kTrackColour[] = "#d0021b";
const char kAccuracyColour[] = "#4a90d9";
const char kSpeedColour[] = "#2e7d32";
const char kStartColour[] = "#2e7d32";
const char kEndColour[] = "#222222";

// 1, 2 or 5 times a power of ten, at most |value|.
double roundStep(double value) {
    // |value| must be positive for the logarithm. For 37, p is 10: 50 is too large, 20 fits and is
    // returned.
    const double p = pow(10.0, floor(log10(value)));
    for (double m : {5.0, 2.0, 1.0}) {
        if (m * p <= value) return m * p;
    }
    // Reached only if rounding in log10 and pow puts p just above |value|.
    return p;
}

// Grid lines at multiples of a round step, about |lines| of them in [lo, hi].
std::vector<double> gridLines(double lo, double hi, int lines, double* step) {
    *step = roundStep(std::max((hi - lo) / lines, 1e-9));
    std::vector<double> out;
    // The first multiple of the step not below |lo|. From 0 to 22 with 4 lines, 5.5 is rounded
    // down to a step of 5, giving lines at 0, 5, 10, 15 and 20.
    const double first = ceil(lo / *step) * *step;
    for (int k = 0; k <= 2 * lines + 2; ++k) {  // bounded: far from 0, a step may not add
        const double v = first + k * *step;
        // The small slack keeps a line that belongs exactly on |hi| but was computed a hair above
        // it.
        if (v > hi + *step * 1e-9) break;
        out.push_back(v);
    }
    // No multiple may fall inside a narrow range. Callers use back() on the result, so it is never
    // left empty.
    if (out.empty()) out.push_back(lo);
    return out;
}

// Just enough decimals to tell neighbouring lines apart: a step of 0.2 needs 1, a step of 20 needs
// none. The 1e-9 stops a logarithm that comes out slightly above 3 from giving 0.001 a fourth
// decimal.
int decimalsFor(double step) {
    return std::max(0, static_cast<int>(ceil(-log10(step) - 1e-9)));
}

std::string degrees(double value, int decimals, char positive, char negative) {
    const std::string number = strprintf("%.*f\u00b0", decimals, fabs(value));
    // Compares the rounded text, not the value: -0.04 with one decimal reads 0.0 and gets no
    // letter, while -0.5 becomes 0.5 with the negative one.
    if (number == strprintf("%.*f\u00b0", decimals, 0.0) ||
        number == strprintf("%.*f\u00b0", decimals, 180.0)) {
        return number;  // the equator, the prime meridian, the antimeridian
    }
    return number + (value < 0 ? negative : positive);
}

// From |a| to |b|, in ms: a double, as two times may lie further apart than
// an int64 reaches.
double millisBetween(int64_t a, int64_t b) {
    return static_cast<double>(b) - static_cast<double>(a);
}

std::string duration(double millis) {
    // Whole seconds, so that the minutes and hours below are not rounded up: 3725 s gives 1 h and
    // floor(62.08) mod 60 = 2 min.
    const double s = floor(millis / kMillisPerSecond);
    if (s < 60) return strprintf("%.1f s", millis / kMillisPerSecond);
    if (s < 3600) return strprintf("%.0f min %.0f s", floor(s / 60), fmod(s, 60));
    if (s < 1e9) return strprintf("%.0f h %.0f min", floor(s / 3600), fmod(floor(s / 60), 60));
    return strprintf("%.3g years", s / (365.2425 * 86400));
}

// |text| is escaped here, so callers pass it plain. |extra| is copied as it stands into the tag
// and has to start with a space.
void svgText(std::string* svg, double x, double y, const std::string& text,
             const char* extra = "") {
    TextBuffer escaped;
    appendXmlText(&escaped, text);
    *svg += strprintf("<text x=\"%.1f\" y=\"%.1f\"%s>%s</text>\n", x, y, extra,
                      escaped.str().c_str());
}

}  // namespace

std::string renderSvg(const Track& track) {
    std::vector<TrackPoint> scratch;
    const std::vector<TrackPoint>& points = inTimeOrder(track, &scratch);
    // The map works on the unwrapped values, so a track across the antimeridian stays in one
    // piece; only the grid labels are wrapped back.
    const std::vector<double> lons = unwrappedLongitudes(points);

    std::string svg = strprintf(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
            "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n",
            kWidth, kHeight, kWidth, kHeight);
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // One arrow shape for the track and the legend. The automatic orientation turns it along the
    // line that carries it.
    svg += "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"5\" refY=\"5\" "
           "markerWidth=\"7\" markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" "
           "fill=\"" +
           std::string(kTrackColour) + "\"/></marker></defs>\n";

    // The title: what, how many, when.
    std::string title = "FLP batch track";
    std::string when = "no fixes to plot";
    if (!points.empty()) {
        const int64_t t0 = timeOf(points.front()), t1 = timeOf(points.back());
        when = strprintf("%zu fixes from %u batch%s, %s to %s (%s)", points.size(), track.batches,
                         track.batches == 1 ? "" : "es", isoTime(t0).c_str(), isoTime(t1).c_str(),
                         duration(millisBetween(t0, t1)).c_str());
    }
    svgText(&svg, kMargin, 24, title, " font-size=\"17\" font-weight=\"bold\"");
    svgText(&svg, kMargin, 44, when, " font-size=\"13\"");

    // --- the map ---
    const double mapTop = kTitleHeight, mapLeft = kMargin + 30;  // room for the latitudes
    // The frame comes to 900 - 90 - 60 - 150 = 600 wide and 480 high.
    const double mapW = kWidth - mapLeft - kMargin - 150;        // and for the legend
    const double mapH = kMapHeight - 40;
    double minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const double lat = points[i].entry.latitude;
        // The first fix sets all four limits. Starting from the zeros alone would stretch every
        // map to reach latitude and longitude 0.
        if (i == 0 || lat < minLat) minLat = lat;
        if (i == 0 || lat > maxLat) maxLat = lat;
        if (i == 0 || lons[i] < minLon) minLon = lons[i];
        if (i == 0 || lons[i] > maxLon) maxLon = lons[i];
    }
    // A degree of longitude shrinks with the cosine of the latitude; the middle one serves for the
    // whole map. At 60 degrees it is half as wide as a degree of latitude. The lower limit keeps
    // the divisions below away from zero near the poles.
    const double cosLat = std::max(0.01, cos((minLat + maxLat) / 2 / kDegreesPerRadian));
    // At least 50 m each way, so a single fix or a standstill neither divides by zero nor zooms in
    // without end.
    const double spanX = std::max(50.0, (maxLon - minLon) * kMetresPerDegree * cosLat);
    const double spanY = std::max(50.0, (maxLat - minLat) * kMetresPerDegree);
    // The tighter of the two directions sets one scale for both, so distances compare in every
    // direction, and 0.9 leaves a border. At the 50 m minimum this is min(12, 9.6) * 0.9 = 8.64
    // pixels per metre.
    const double scale = std::min(mapW / spanX, mapH / spanY) * 0.9;  // pixels per metre
    const double midLon = (minLon + maxLon) / 2, midLat = (minLat + maxLat) / 2;
    const double cx = mapLeft + mapW / 2, cy = mapTop + mapH / 2;
    const auto x = [&](double lon) {
        return cx + (lon - midLon) * kMetresPerDegree * cosLat * scale;
    };
    // Subtracts because SVG's y grows downwards while latitude grows upwards.
    const auto y = [&](double lat) { return cy - (lat - midLat) * kMetresPerDegree * scale; };
    // The inverse of x and y at the edges of the frame: x(lonAt0) is mapLeft. The grid covers this
    // whole range, not only the part with fixes.
    const double lonAt0 = midLon - mapW / 2 / (kMetresPerDegree * cosLat * scale);
    const double lonAt1 = midLon + mapW / 2 / (kMetresPerDegree * cosLat * scale);
    const double latAt0 = midLat - mapH / 2 / (kMetresPerDegree * scale);
    const double latAt1 = midLat + mapH / 2 / (kMetresPerDegree * scale);

    svg += strprintf(
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#f7f7f2\" "
            "stroke=\"#999\"/>\n",
            mapLeft, mapTop, mapW, mapH);
    // An accuracy circle can be larger than the map; this keeps the drawing inside the frame.
    svg += strprintf(
            "<clipPath id=\"map\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" "
            "height=\"%.1f\"/></clipPath>\n",
            mapLeft, mapTop, mapW, mapH);
    // The graticule, labelled.
    double lonStep, latStep;
    const std::vector<double> lonLines = gridLines(lonAt0, lonAt1, 4, &lonStep);
    const std::vector<double> latLines = gridLines(latAt0, latAt1, 4, &latStep);
    for (double lon : lonLines) {
        svg += strprintf(
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ccc\"/>\n", x(lon),
                mapTop, x(lon), mapTop + mapH);
        // The line is placed by the unwrapped longitude, and only its text is wrapped: a line at
        // 181 is labelled 179 W.
        svgText(&svg, x(lon), mapTop + mapH + 14,
                degrees(wrapLongitude(lon), decimalsFor(lonStep), 'E', 'W'),
                " text-anchor=\"middle\" font-size=\"11\" fill=\"#555\"");
    }
    for (double lat : latLines) {
        svg += strprintf(
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ccc\"/>\n",
                mapLeft, y(lat), mapLeft + mapW, y(lat));
        svgText(&svg, mapLeft - 4, y(lat) + 4, degrees(lat, decimalsFor(latStep), 'N', 'S'),
                " text-anchor=\"end\" font-size=\"11\" fill=\"#555\"");
    }
    svg += "<g clip-path=\"url(#map)\">\n";
    for (size_t i = 0; i < points.size(); ++i) {
        const FlpBatchLogEntry& e = points[i].entry;
        // A negative radius is an error in SVG and a zero one draws nothing, so both are skipped.
        if (has(e, HAS_ACCURACY) && isfinite(e.accuracy) && e.accuracy > 0) {
            // The radius is metres times pixels per metre, so it is true to the map's scale. The
            // circles come before the track, which is then drawn on top of them.
            svg += strprintf(
                    "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"%s\" "
                    "fill-opacity=\"0.10\" stroke=\"%s\" stroke-opacity=\"0.45\"/>\n",
                    x(lons[i]), y(e.latitude), e.accuracy * scale, kAccuracyColour,
                    kAccuracyColour);
        }
    }
    if (points.size() > 1) {
        svg += strprintf("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.8\" points=\"",
                         kTrackColour);
        for (size_t i = 0; i < points.size(); ++i) {
            svg += strprintf("%.2f,%.2f ", x(lons[i]), y(points[i].entry.latitude));
        }
        svg += "\"/>\n";
        // The direction of travel: an arrow on about a dozen segments.
        const size_t every = std::max<size_t>(1, points.size() / 12);
        // Starts at 1 or later, so i - 1 is valid. For 120 points |every| is 10 and the arrows sit
        // on the segments ending at 6, 16 and so on to 116, twelve in all.
        for (size_t i = every / 2 + 1; i < points.size(); i += every) {
            const double x0 = x(lons[i - 1]), y0 = y(points[i - 1].entry.latitude);
            const double x1 = x(lons[i]), y1 = y(points[i].entry.latitude);
            // A segment shorter than half a pixel shows no useful direction.
            if (hypot(x1 - x0, y1 - y0) < 0.5) continue;
            // A middle marker is drawn only on an inner vertex, so the midpoint is added as one.
            // The line itself has no stroke; just the arrow shows.
            svg += strprintf(
                    "<polyline points=\"%.2f,%.2f %.2f,%.2f %.2f,%.2f\" fill=\"none\" "
                    "stroke=\"none\" marker-mid=\"url(#arrow)\"/>\n",
                    x0, y0, (x0 + x1) / 2, (y0 + y1) / 2, x1, y1);
        }
    }
    for (size_t i = 0; i < points.size(); ++i) {
        svg += strprintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"1.8\" fill=\"%s\"/>\n", x(lons[i]),
                         y(points[i].entry.latitude), kTrackColour);
    }
    if (!points.empty()) {
        const double sx = x(lons.front()), sy = y(points.front().entry.latitude);
        const double ex = x(lons.back()), ey = y(points.back().entry.latitude);
        // The start is drawn first, so where both ends coincide the end's square lies on top.
        svg += strprintf(
                "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"7\" fill=\"%s\" stroke=\"white\" "
                "stroke-width=\"2\"/>\n",
                sx, sy, kStartColour);
        svg += strprintf(
                "<rect x=\"%.2f\" y=\"%.2f\" width=\"12\" height=\"12\" fill=\"%s\" "
                "stroke=\"white\" stroke-width=\"2\"/>\n",
                ex - 6, ey - 6, kEndColour);
    }
    svg += "</g>\n";
    if (!points.empty()) {  // the labels may reach past the map's edge
        const double sx = x(lons.front()), sy = y(points.front().entry.latitude);
        const double ex = x(lons.back()), ey = y(points.back().entry.latitude);
        // One label above its point and one below, so they stay 24 pixels apart when start and end
        // are the same place.
        svgText(&svg, sx + 10, sy - 8, "start", " font-weight=\"bold\" fill=\"#2e7d32\"");
        svgText(&svg, ex + 10, ey + 16, "end", " font-weight=\"bold\" fill=\"#222\"");
    }
    // The scale bar.
    const double barMetres = roundStep(mapW / 4 / scale);
    const double barY = mapTop + mapH - 14;
    // The length is a quarter of the map's width, rounded down to a round number. At 8.64 pixels
    // per metre that is 17.4 m, so the bar stands for 10 m and is 86.4 pixels long.
    svg += strprintf(
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\" "
            "stroke-width=\"3\"/>\n",
            mapLeft + 12, barY, mapLeft + 12 + barMetres * scale, barY);
    svgText(&svg, mapLeft + 12, barY - 6,
            barMetres >= 1000 ? strprintf("%g km", barMetres / 1000)
                              : strprintf("%g m", barMetres));

    // The legend.
    const double lx = mapLeft + mapW + 16, ly = mapTop + 10;
    svgText(&svg, lx, ly + 8, "Legend", " font-weight=\"bold\"");
    svg += strprintf("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"7\" fill=\"%s\"/>\n", lx + 8, ly + 30,
                     kStartColour);
    svgText(&svg, lx + 24, ly + 34, "start (first fix)");
    svg += strprintf("<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>\n",
                     lx + 2, ly + 48, kEndColour);
    svgText(&svg, lx + 24, ly + 58, "end (last fix)");
    svg += strprintf(
            "<polyline points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"none\" stroke=\"%s\" "
            "stroke-width=\"1.8\" marker-mid=\"url(#arrow)\"/>\n",
            lx, ly + 78, lx + 8, ly + 78, lx + 16, ly + 78, kTrackColour);
    svgText(&svg, lx + 24, ly + 82, "track, in time order");
    // A sample of fixed size; only the circles on the map follow the scale.
    svg += strprintf(
            "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"9\" fill=\"%s\" fill-opacity=\"0.10\" "
            "stroke=\"%s\" stroke-opacity=\"0.45\"/>\n",
            lx + 8, ly + 104, kAccuracyColour, kAccuracyColour);
    svgText(&svg, lx + 24, ly + 102, "horizontal accuracy");
    svgText(&svg, lx + 24, ly + 116, "(radius to scale)", " font-size=\"11\" fill=\"#555\"");

    // --- accuracy and speed against time ---
    const double plotTop = kTitleHeight + kMapHeight + 10;
    // The 50 left over holds the heading above the frame and the time labels and legend below it.
    const double plotH = kPlotHeight - 50;
    const double plotW = kWidth - 2 * kMargin;
    svgText(&svg, kMargin, plotTop - 2, "Horizontal accuracy and speed against time",
            " font-weight=\"bold\"");
    svg += strprintf(
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
            "stroke=\"#999\"/>\n",
            kMargin, plotTop + 6, plotW, plotH);
    // With no points the empty frame is all there is, since the code inside needs a first and a
    // last time.
    if (!points.empty()) {
        const int64_t t0 = timeOf(points.front()), t1 = timeOf(points.back());
        // At least 1 ms, as px divides by it and all fixes may have the same time.
        const double tSpan = std::max<double>(1, millisBetween(t0, t1));
        double maxAcc = 0, maxSpeed = 0;
        for (const TrackPoint& p : points) {
            const FlpBatchLogEntry& e = p.entry;
            if (has(e, HAS_ACCURACY) && isfinite(e.accuracy))
                maxAcc = std::max<double>(maxAcc, e.accuracy);
            if (has(e, HAS_SPEED) && isfinite(e.speed))
                maxSpeed = std::max<double>(maxSpeed, e.speed);
        }
        double accStep, speedStep, timeStep;
        // A tenth of headroom, and an axis to at least 1 when there are no values or only small
        // ones.
        const std::vector<double> accTicks = gridLines(0, std::max(1.0, maxAcc) * 1.1, 4, &accStep);
        const std::vector<double> speedTicks =
                gridLines(0, std::max(1.0, maxSpeed) * 1.1, 4, &speedStep);
        // One step beyond the last tick puts the top above the largest value. With a maximum of 20
        // the ticks end at 20 and the top is 25, so the peak reaches four fifths of the height.
        const double accTop = accTicks.back() + accStep, speedTop = speedTicks.back() + speedStep;
        const auto px = [&](int64_t t) { return kMargin + millisBetween(t0, t) / tSpan * plotW; };
        // Accuracy and speed share the frame but each has its own scale, read on the left and on
        // the right.
        const auto pyAcc = [&](double v) { return plotTop + 6 + plotH - v / accTop * plotH; };
        const auto pySpeed = [&](double v) { return plotTop + 6 + plotH - v / speedTop * plotH; };
        for (double v : accTicks) {
            svg += strprintf(
                    "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#eee\"/>\n",
                    kMargin, pyAcc(v), kMargin + plotW, pyAcc(v));
            svgText(&svg, kMargin - 4, pyAcc(v) + 4, strprintf("%g m", v),
                    " text-anchor=\"end\" font-size=\"11\" fill=\"#4a90d9\"");
        }
        // Labels only: the horizontal lines belong to the accuracy scale and need not match these.
        for (double v : speedTicks) {
            svgText(&svg, kMargin + plotW + 4, pySpeed(v) + 4, strprintf("%g m/s", v),
                    " font-size=\"11\" fill=\"#2e7d32\"");
        }
        // In seconds from the first fix. When all times are equal this gives the single tick at 0.
        const std::vector<double> times =
                gridLines(0, millisBetween(t0, t1) / kMillisPerSecond, 6, &timeStep);
        for (double s : times) {
            const double tx = kMargin + s * kMillisPerSecond / tSpan * plotW;
            svgText(&svg, tx, plotTop + 6 + plotH + 14, strprintf("+%g s", s),
                    " text-anchor=\"middle\" font-size=\"11\" fill=\"#555\"");
        }
        // Each batch (record) is drawn on its own, its start marked, so that
        // the gaps between batches show.
        uint32_t batch = points.front().batch;
        // The coordinate pairs of the batch in progress. A fix without a value adds none, so the
        // line joins its neighbours.
        std::string acc, speed;
        // Draws what has been gathered and empties both strings. It has to run at every change of
        // batch and once more after the loop.
        const auto flushSeries = [&]() {
            if (!acc.empty()) {
                svg += strprintf(
                        "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" "
                        "points=\"%s\"/>\n",
                        kAccuracyColour, acc.c_str());
            }
            if (!speed.empty()) {
                svg += strprintf(
                        "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" "
                        "stroke-dasharray=\"5,3\" points=\"%s\"/>\n",
                        kSpeedColour, speed.c_str());
            }
            acc.clear();
            speed.clear();
        };
        for (size_t i = 0; i < points.size(); ++i) {
            const TrackPoint& p = points[i];
            const FlpBatchLogEntry& e = p.entry;
            // Points are in time order, so batches that overlap in time alternate here, and each
            // change starts new lines.
            if (i > 0 && p.batch != batch) {
                flushSeries();
                const double gx = px(timeOf(p));
                const double prev = px(timeOf(points[i - 1]));
                // The band runs from the previous fix to this one, one pixel inside the frame at
                // top and bottom. A negative width would be an error in SVG.
                svg += strprintf(
                        "<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" "
                        "fill=\"#f0e6d2\"/>\n",
                        prev, plotTop + 7, std::max(0.0, gx - prev), plotH - 2);
                svg += strprintf(
                        "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" "
                        "stroke=\"#b08d57\" stroke-dasharray=\"2,2\"/>\n",
                        gx, plotTop + 6, gx, plotTop + 6 + plotH);
                batch = p.batch;
            }
            if (has(e, HAS_ACCURACY) && isfinite(e.accuracy)) {
                acc += strprintf("%.2f,%.2f ", px(timeOf(p)), pyAcc(e.accuracy));
            }
            if (has(e, HAS_SPEED) && isfinite(e.speed)) {
                speed += strprintf("%.2f,%.2f ", px(timeOf(p)), pySpeed(e.speed));
            }
        }
        // The last batch has no successor to trigger its drawing.
        flushSeries();
        // Its legend.
        const double ky = plotTop + 6 + plotH + 30;
        svg += strprintf(
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                "stroke-width=\"1.5\"/>\n",
                kMargin, ky - 4, kMargin + 24, ky - 4, kAccuracyColour);
        svgText(&svg, kMargin + 30, ky, "horizontal accuracy (m, left)");
        svg += strprintf(
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                "stroke-width=\"1.5\" stroke-dasharray=\"5,3\"/>\n",
                kMargin + 230, ky - 4, kMargin + 254, ky - 4, kSpeedColour);
        svgText(&svg, kMargin + 260, ky, "speed (m/s, right)");
        svg += strprintf(
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#b08d57\" "
                "stroke-dasharray=\"2,2\"/>\n",
                kMargin + 420, ky - 12, kMargin + 420, ky + 2);
        svgText(&svg, kMargin + 428, ky, "a new batch (record); shaded: time between batches");
    }

    // What was left out.
    std::string caption = strprintf("%zu fixes plotted", points.size());
    // Both counts were kept by addToTrack; together with the plotted fixes they account for every
    // fix it was given.
    caption += strprintf("; %zu without HAS_LAT_LONG left out", track.withoutLatLong);
    caption += strprintf("; %zu with unusable coordinates left out", track.unusable);
    svgText(&svg, kMargin, kHeight - 10, caption, " font-size=\"12\" fill=\"#333\"");
    return svg + "</svg>\n";
}
