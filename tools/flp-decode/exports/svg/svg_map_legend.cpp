// What the SVG's map says beside the track: the start and the end, the
// scale bar and the legend, each placed where it covers nothing of the
// track. The scale bar is inside the map where a corner or an edge of it
// is free of the line, and beneath the legend otherwise.
#include <math.h>

#include "exports/svg/svg_parts.h"
#include "views/value_format.h"

namespace svg {

namespace {

// A label beside the point (x, y), where it covers least.
Box labelBeside(const MapLine& line, double x, double y, double w, const MapView& m,
                const std::vector<Box>& taken) {
    const double h = 14;
    std::vector<Box> c;
    for (double dy : {-20.0, 6.0, -7.0, -34.0, 20.0}) {
        for (double dx : {10.0, -10.0 - w, -w / 2}) {
            if (dx == -w / 2 && dy == -7.0) continue;  // on the point itself
            c.push_back(Box{x + dx, y + dy, x + dx + w, y + dy + h});
        }
    }
    double cost;
    return placeBox(line, c, m, taken, &cost);
}

// Where the scale bar's box of |w| by |h| may stand inside the map: the
// corners first, then along the foot and the head.
std::vector<Box> scaleBarPlaces(const MapView& m, double w, double h) {
    const double l = m.left + 8, r = m.left + m.width - 8 - w;
    const double t = m.top + 8, b = m.top + m.height - 8 - h;
    std::vector<Box> places = {Box{l, b, l + w, b + h}, Box{r, b, r + w, b + h},
                               Box{l, t, l + w, t + h}, Box{r, t, r + w, t + h}};
    for (double x = l + 40; x < r; x += 40) {
        places.push_back(Box{x, b, x + w, b + h});
        places.push_back(Box{x, t, x + w, t + h});
    }
    for (double y = t + 40; y < b; y += 40) {
        places.push_back(Box{l, y, l + w, y + h});
        places.push_back(Box{r, y, r + w, y + h});
    }
    return places;
}

}  // namespace

void drawEnds(Output* out, const MapLine& line, const MapView& m, std::vector<Box>* taken) {
    const double sx = line.x.front(), sy = line.y.front(), ex = line.x.back(), ey = line.y.back();
    const bool together = hypot(ex - sx, ey - sy) < 12;
    // The end first, so that the start stays in sight where they meet.
    put(out,
        "<rect id=\"end\" x=\"%.2f\" y=\"%.2f\" width=\"12\" height=\"12\" fill=\"%s\" "
        "stroke=\"white\" stroke-width=\"2\"/>\n",
        ex - 6, ey - 6, kEndColour);
    put(out,
        "<circle id=\"start\" cx=\"%.2f\" cy=\"%.2f\" r=\"%s\" fill=\"%s\" stroke=\"white\" "
        "stroke-width=\"%s\"/>\n",
        sx, sy, together ? "4" : "7", kStartColour, together ? "1.5" : "2");
    taken->push_back(Box{sx - 8, sy - 8, sx + 8, sy + 8});
    taken->push_back(Box{ex - 7, ey - 7, ex + 7, ey + 7});
    if (line.x.size() == 1) {  // one fix: it is the start and the end
        const std::string label = "the one fix";
        const Box at = labelBeside(line, sx, sy, textWidth(label) + 4, m, *taken);
        taken->push_back(at);
        text(out, at.x0 + 2, at.y1 - 3, label, " font-weight=\"bold\" fill=\"#222\"");
        return;
    }
    const Box start = labelBeside(line, sx, sy, textWidth("start") + 4, m, *taken);
    taken->push_back(start);
    const Box end = labelBeside(line, ex, ey, textWidth("end") + 4, m, *taken);
    taken->push_back(end);
    text(out, start.x0 + 2, start.y1 - 3, "start", " font-weight=\"bold\" fill=\"#2e7d32\"");
    text(out, end.x0 + 2, end.y1 - 3, "end", " font-weight=\"bold\" fill=\"#222\"");
}

void drawScaleBar(Output* out, const MapLine& line, const MapView& m, std::vector<Box>* taken) {
    const double barMetres = roundStep(m.width / 4 / m.scale);
    const double barPixels = barMetres * m.scale;
    const std::string label =
            barMetres >= 1000 ? strprintf("%g km", barMetres / 1000) : strprintf("%g m", barMetres);
    const double w = std::max(barPixels, textWidth(label)) + 8, h = 26;
    double cost;
    Box place = placeBox(line, scaleBarPlaces(m, w, h), m, *taken, &cost);
    if (cost > 0) {  // every place on the map covers the track: beneath the legend instead
        const double x = m.left + m.width + 12, y = m.top + m.height - h;
        place = Box{x, y, x + w, y + h};
    }
    taken->push_back(place);
    out->buffer.append("<g id=\"scale-bar\">\n");
    put(out,
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"white\" "
        "fill-opacity=\"0.7\"/>\n",
        place.x0, place.y0, w, h);
    put(out,
        "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"black\" "
        "stroke-width=\"3\"/>\n",
        place.x0 + 4, place.y1 - 6, place.x0 + 4 + barPixels, place.y1 - 6);
    text(out, place.x0 + 4, place.y1 - 12, label);
    out->buffer.append("</g>\n");
}

void drawMapLegend(Output* out, const MapView& m) {
    const double lx = m.left + m.width + 16, ly = m.top + 10;
    text(out, lx, ly + 8, "Legend", " font-weight=\"bold\"");
    put(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"7\" fill=\"%s\"/>\n", lx + 8, ly + 30,
        kStartColour);
    text(out, lx + 24, ly + 34, "start (first fix)");
    put(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"12\" height=\"12\" fill=\"%s\"/>\n", lx + 2,
        ly + 48, kEndColour);
    text(out, lx + 24, ly + 58, "end (last fix)");
    put(out,
        "<polyline points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"none\" stroke=\"%s\" "
        "stroke-width=\"1.8\" marker-mid=\"url(#arrow)\"/>\n",
        lx, ly + 78, lx + 8, ly + 78, lx + 16, ly + 78, kTrackColour);
    text(out, lx + 24, ly + 82, "track, in time order");
    put(out,
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
        "stroke-dasharray=\"2,3\"/>\n",
        lx, ly + 100, lx + 16, ly + 100, kTrackColour);
    text(out, lx + 24, ly + 104, "a gap between fixes");
    put(out,
        "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"9\" fill=\"%s\" fill-opacity=\"0.10\" "
        "stroke=\"%s\" stroke-opacity=\"0.45\"/>\n",
        lx + 8, ly + 126, kAccuracyColour, kAccuracyColour);
    text(out, lx + 24, ly + 124, "horizontal accuracy");
    text(out, lx + 24, ly + 138, "(radius to scale)", " font-size=\"11\" fill=\"#555\"");
}

}  // namespace svg
