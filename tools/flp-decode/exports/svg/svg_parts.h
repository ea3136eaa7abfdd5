/*
 * The parts of the SVG picture (svg_export.cpp puts them on the page):
 * the drawing helpers and the page's measures (svg_draw.cpp), the map
 * and its graticule (svg_map.cpp), the track on the map with its scale bar
 * and legend (svg_map_track.cpp), the broken time axis (svg_time_axis.cpp)
 * and the panel of accuracy and speed against time (svg_time_panel.cpp).
 * For the SVG export's files only.
 */
#ifndef FLP_SVG_PARTS_H
#define FLP_SVG_PARTS_H

#include <stddef.h>
#include <stdint.h>

#include <GeographicLib/LocalCartesian.hpp>
#include <functional>
#include <string>
#include <vector>

#include "model/track.h"
#include "views/text_output.h"

namespace svg {

constexpr double kWidth = 900;
constexpr double kTitleHeight = 56;
constexpr double kMapHeight = 520;
constexpr double kPlotHeight = 230;
constexpr double kFooterHeight = 30;
constexpr double kHeight = kTitleHeight + kMapHeight + kPlotHeight + kFooterHeight;
constexpr double kMargin = 60;

extern const char kTrackColour[];
extern const char kAccuracyColour[];
extern const char kSpeedColour[];
extern const char kStartColour[];
extern const char kEndColour[];
extern const char kGapColour[];
extern const char kBatchColour[];
extern const char kEmptyColour[];
extern const char kAbsentColour[];

// --- drawing (svg_draw.cpp) ---

void put(Output* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void text(Output* out, double x, double y, const std::string& text, const char* extra = "");
// About how wide |text| is at |size| px of sans-serif.
double textWidth(const std::string& text, double size = 12);
// "s" where |n| is not 1: "circle" + plural(n).
const char* plural(size_t n, const char* many = "s");
// A time span for people: "4.5 s", "3 min 20 s", "6 h 0 min", "30 d 2 h",
// "1,970 years".
std::string duration(double millis);

struct Box {
    double x0, y0, x1, y1;
    bool overlaps(const Box& b) const { return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1; }
    bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    Box padded(double d) const { return Box{x0 - d, y0 - d, x1 + d, y1 + d}; }
};
// True when the segment from (x0, y0) to (x1, y1) passes through |b|.
bool crosses(const Box& b, double x0, double y0, double x1, double y1);

// 1, 2 or 5 times a power of ten, at most |value|.
double roundStep(double value);
// Grid lines at multiples of a round step, about |lines| of them in [lo, hi].
std::vector<double> gridLines(double lo, double hi, int lines, double* step);
int decimalsFor(double step);

// --- the map (svg_map.cpp) ---

// The map's place on the page and its projection: a plane tangent to the
// ellipsoid at the track's centre, scaled to fit the fixes.
struct MapView {
    double left = kMargin + 30;  // room for the latitudes
    double top = kTitleHeight;
    double width = kWidth - (kMargin + 30) - kMargin - 150;  // and for the legend
    double height = kMapHeight - 40;
    double lat0 = 0, lon0 = 0;  // the tangent point
    GeographicLib::LocalCartesian plane;
    double midE = 0, midN = 0;  // the plane's point at the map's centre
    double scale = 1;           // pixels per metre

    void toPixels(double e, double n, double* x, double* y) const {
        *x = left + width / 2 + (e - midE) * scale;
        *y = top + height / 2 - (n - midN) * scale;
    }
    // A fix's pixel; false for a point on the far side of the Earth.
    bool project(double lat, double lon, double* x, double* y) const;
    Box box() const { return Box{left, top, left + width, top + height}; }
};

// The map fitted to the points: a pass for their centre, one for the bounds.
MapView fitMap(const TrackPoints& points);
// --- the track on the map (svg_map_track.cpp) ---

// The line of the track as its pixels can show it: a point where it has
// moved a step of pixels or more, a new line at each gap.
struct MapLine {
    std::vector<float> x, y;         // the points kept
    std::vector<size_t> starts;      // where each stretch begins, in x and y
    std::vector<Box> gapConnectors;  // from the end of one stretch to the start of the next
    size_t stretches = 0;            // between gaps, all of them (starts may stop at the cap)
};

MapLine simplifyLine(const TrackPoints& points, const MapView& m, int64_t gapMillis);
// How much of |line| |b| covers: its steps (and the gaps' dotted
// connectors) that pass through it.
double lineUnder(const MapLine& line, const Box& b);
// The map's background, its clip and the labelled graticule, its labels
// off |line|.
void drawMapGround(Output* out, const MapView& m, const MapLine& line, std::vector<Box>* labels);
size_t drawCircles(Output* out, const TrackPoints& points, const MapView& m);
void drawLine(Output* out, const MapLine& line);
void drawDots(Output* out, const TrackPoints& points, const MapView& m);
void drawEnds(Output* out, const MapLine& line, const MapView& m, std::vector<Box>* taken);
void drawScaleBar(Output* out, const MapLine& line, const MapView& m, std::vector<Box>* taken);
void drawMapLegend(Output* out, const MapView& m);
// The box of |w| by |h| among |candidates| that covers least of the line
// and none of |taken|; |cost| is how much it covers (0: nothing).
Box placeBox(const MapLine& line, const std::vector<Box>& candidates, const MapView& m,
             const std::vector<Box>& taken, double* cost);

// --- the time axis (svg_time_axis.cpp) ---

// A long gap cut out of the time axis, drawn as a break of fixed width.
struct AxisBreak {
    int64_t from, to;
};
constexpr double kBreakWidth = 22;
constexpr size_t kMaxBreaks = 16;

// Clock time across the panel: pieces between the breaks, each as wide as
// its time needs (and at least wide enough for a lone fix).
class TimeAxis {
public:
    TimeAxis() = default;
    TimeAxis(double left, double width, int64_t t0, int64_t t1, std::vector<AxisBreak> breaks);
    double x(int64_t t) const;
    size_t pieces() const { return from_.size(); }
    // Piece |i|: its times, and the pixels it takes.
    int64_t pieceFrom(size_t i) const { return from_[i]; }
    int64_t pieceTo(size_t i) const { return to_[i]; }
    double pieceLeft(size_t i) const { return left_[i]; }
    double pieceWidth(size_t i) const { return width_[i]; }
    const std::vector<AxisBreak>& breaks() const { return breaks_; }
    int64_t t0() const { return from_.front(); }
    int64_t t1() const { return to_.back(); }

private:
    void layOut(double left, double width);

    std::vector<AxisBreak> breaks_;
    std::vector<int64_t> from_, to_;
    std::vector<double> left_, width_, pad_;
    double scale_ = 1;  // px per ms within a piece
};

// The breaks for |gaps| (the longest gaps, any order) on a panel |width|
// wide: each gap that would take more than a share of the panel.
std::vector<AxisBreak> chooseBreaks(std::vector<AxisBreak> gaps, double left, double width,
                                    int64_t t0, int64_t t1);
// The ticks and labels of |axis| beneath the panel (at |bottom|), the
// date beneath the clock time where it changes.
void drawTimeTicks(Output* out, const TimeAxis& axis, double bottom);
// The breaks, marked across the panel from |top| to |bottom|.
void drawBreaks(Output* out, const TimeAxis& axis, double top, double bottom);

// --- the time panel (svg_time_panel.cpp, svg_time_series.cpp) ---

// One series against time, with |y| the pixel of a value.
void drawSeries(Output* out, const TrackPoints& points, const TimeAxis& axis, double left,
                double width, int64_t gapMillis, bool (*valueOf)(const FlpBatchLogEntry&, double*),
                const std::function<double(double)>& y, const char* colour, const char* dash);
// Empty records and absent entries, beneath the time axis at |y|.
void drawMarks(Output* out, const Track& track, const TimeAxis& axis, double y);
// The panel's legend at |ky|: what its lines, shades and marks are.
// With |groupSeries|, its series' items stand in a <g class="static-series">
// and the rest in a <g class="legend-rest">, for the HTML report's script.
void drawTimeLegend(Output* out, const Track& track, double ky, size_t batchesDrawn,
                    size_t boundaries, bool breaks, bool groupSeries);

// With |groupSeries| (the HTML report, whose script draws its own) the
// value axes and the series stand in one <g class="static-series">; the
// SVG export leaves it off, and its output is as it was.
void drawTimePanel(Output* out, const Track& track, const TrackPoints& points, int64_t gapMillis,
                   bool groupSeries);

// Where drawTimePanel puts the panel and its time axis, for the HTML report
// to place its fixes in it (|points| not empty).
struct PanelFrame {
    double left, top, width, height;
    TimeAxis axis;
};
PanelFrame timePanelFrame(const TrackPoints& points, int64_t gapMillis);

}  // namespace svg

#endif  // FLP_SVG_PARTS_H
