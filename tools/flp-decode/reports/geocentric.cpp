#include "reports/geocentric.h"

#include <math.h>

#include <GeographicLib/Constants.hpp>

namespace {

// The sine and cosine of |x| degrees (|x| <= 180): x reduced exactly to
// d in [-45, 45] and q quarter turns, x = d + 90 q, the nearest q with
// ties to even as remquo takes it.
void sincosDegrees(double x, double* sinx, double* cosx) {
    const double a = fabs(x);
    const int turns = a <= 45 ? 0 : a < 135 ? 1 : 2;
    double d = a - 90 * turns;  // exact: the two are within a factor of two, or turns is 0
    int q = turns;
    if (signbit(x)) d = -d, q = -q;
    const double r = d * (M_PI / 180);
    double s, c;
    sincos(r, &s, &c);
    switch (static_cast<unsigned>(q) & 3U) {
        case 0U: *sinx = s, *cosx = c; break;
        case 1U: *sinx = c, *cosx = -s; break;
        case 2U: *sinx = -s, *cosx = -c; break;
        default: *sinx = -c, *cosx = s; break;
    }
    *cosx += 0.0;                                // no -0
    if (*sinx == 0) *sinx = copysign(*sinx, x);  // the sign of a zero from x
}

}  // namespace

void geocentricOf(double lat, double lon, double xyz[3]) {
    static const double a = GeographicLib::Constants::WGS84_a<double>();
    static const double f = GeographicLib::Constants::WGS84_f<double>();
    static const double e2 = f * (2 - f), e2m = (1 - f) * (1 - f);
    const double h = 0;
    double sphi, cphi, slam, clam;
    sincosDegrees(lat, &sphi, &cphi);
    sincosDegrees(lon, &slam, &clam);
    const double n = a / sqrt(1 - e2 * (sphi * sphi));
    xyz[2] = (e2m * n + h) * sphi;
    const double x = (n + h) * cphi;
    xyz[1] = x * slam;
    xyz[0] = x * clam;
}
