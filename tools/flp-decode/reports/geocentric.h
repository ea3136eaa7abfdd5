/*
 * A position on WGS84 (at height 0) as geocentric X, Y and Z in metres,
 * for the summary's short steps: bit for bit what GeographicLib's
 * Geocentric::WGS84().Forward gives (a unit test holds it to that on every
 * kind of angle), at a fraction of its cost. Like GeographicLib it reduces
 * each angle exactly to [-45, 45] degrees before it takes the sine and the
 * cosine, here by comparisons instead of remquo, the one place its cost
 * went; the arithmetic after that is the same, operation for operation.
 */
#ifndef FLP_GEOCENTRIC_H
#define FLP_GEOCENTRIC_H

// |lat| in [-90, 90] and |lon| in [-180, 180] degrees, as the summary's
// positions are.
void geocentricOf(double lat, double lon, double xyz[3]);

#endif  // FLP_GEOCENTRIC_H
