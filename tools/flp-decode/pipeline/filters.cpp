#include "pipeline/filters.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>

#include "model/entry.h"
#include "reports/summary.h"
#include "views/value_format.h"

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian; Howard
// Hinnant's algorithm, the inverse of the one the ISO writer uses).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years run from March here, so that a leap day ends its year; January and February belong to
    // the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first: January of year 0 has
    // become year -1 and must land in era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // For 22 December, (153 * 9 + 2) / 5 + 22 - 1 = 296 days after 1 March.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The days of month |m| of year |y| (proleptic Gregorian).
unsigned daysInMonth(unsigned y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// A string's terminator fails isdigit, so text that is too short ends the loop before anything
// past it is read.
bool digits(const char* p, int n, unsigned* value) {
    *value = 0;
    for (int i = 0; i < n; ++i) {
        if (!isdigit(static_cast<unsigned char>(p[i]))) return false;
        *value = *value * 10 + static_cast<unsigned>(p[i] - '0');
    }
    return true;
}

}  // namespace

namespace {

// A non-negative decimal's digits without leading or trailing zeros, and
// its exponent: value = 0.d1d2... * 10^exponent. False where |text| is not
// one (a sign, a second point, no digits, an exponent past 4 digits).
bool decimalDigits(const std::string& text, std::string* digits, int* exponent) {
    std::string all;
    int point = -1;
    size_t i = 0;
    for (; i < text.size() && (isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.');
         ++i) {
        if (text[i] == '.') {
            if (point >= 0) return false;
            point = static_cast<int>(all.size());
        } else {
            all.push_back(text[i]);
        }
    }
    if (all.empty()) return false;
    int shift = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        const bool negative = j < text.size() && text[j] == '-';
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
        if (j == text.size() || text.size() - j > 4 ||
            text.find_first_not_of("0123456789", j) != std::string::npos) {
            return false;
        }
        shift = atoi(text.c_str() + j) * (negative ? -1 : 1);
        i = text.size();
    }
    if (i != text.size()) return false;
    const size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) {
        digits->clear();
        *exponent = 0;
        return true;
    }
    const size_t last = all.find_last_not_of('0');
    *digits = all.substr(first, last + 1 - first);
    *exponent =
            (point < 0 ? static_cast<int>(all.size()) : point) - static_cast<int>(first) + shift;
    return true;
}

// Whether the decimal a is at most b, each as decimalDigits gives it.
bool decimalAtMost(const std::string& a, int aExponent, const std::string& b, int bExponent) {
    if (a.empty()) return true;
    if (b.empty()) return false;
    if (aExponent != bExponent) return aExponent < bExponent;
    return a <= b;  // no trailing zeros: the shorter is the smaller where one is the other's start
}

}  // namespace

bool parseMaxAccuracy(const std::string& text, Filters* f) {
    if (!decimalDigits(text, &f->maxAccuracyDigits, &f->maxAccuracyExponent)) return false;
    const double metres = strtod(text.c_str(), nullptr);
    if (!(metres < 1e300)) return false;
    f->maxAccuracy = f->maxAccuracyDecimal = true;
    f->maxAccuracyMetres = metres;
    return true;
}

// A fix's accuracy against --max-accuracy: as the CSV view writes it (the
// float's shortest decimal), against the decimal given.
static bool accuracyAtMost(float accuracy, const Filters& f) {
    if (!f.maxAccuracyDecimal) return static_cast<double>(accuracy) <= f.maxAccuracyMetres;
    if (!isfinite(accuracy) || accuracy < 0) return accuracy < 0;
    // Far from M (beyond a float's rounding, 6e-8 of it, many times over)
    // the doubles decide alike; only near it are the decimals compared.
    const double a = accuracy, slack = a * 1e-6;
    if (a + slack < f.maxAccuracyMetres) return true;
    if (a - slack > f.maxAccuracyMetres) return false;
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof(text), accuracy);  // shortest
    std::string digits;
    int exponent = 0;
    if (!decimalDigits(std::string(text, r.ptr), &digits, &exponent)) return false;
    return decimalAtMost(digits, exponent, f.maxAccuracyDigits, f.maxAccuracyExponent);
}

bool parseSecondsAsMillis(const std::string& text, int64_t* millis) {
    std::string digits;
    int exponent = 0;
    if (!decimalDigits(text, &digits, &exponent)) return false;
    // Milliseconds are the first exponent + 3 digits of 0.d1d2... (times
    // 10^exponent); the digits past them are dropped: times are whole
    // milliseconds, and an interval is over 15000.1 ms exactly when it is
    // over 15000. A gap above 0 stays at least 1 ms (0 is none).
    const int whole = exponent + 3;
    if (whole > 18) return false;  // 1e15 s and more
    int64_t ms = 0;
    for (int k = 0; k < whole; ++k) {
        ms = ms * 10 +
             (k < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(k)] - '0' : 0);
    }
    *millis = ms == 0 && !digits.empty() ? 1 : ms;
    return true;
}

bool parseTime(const std::string& text, int64_t* millis, bool roundUp) {
    const char* s = text.c_str();
    const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() > sign && text.find_first_not_of("0123456789", sign) == std::string::npos) {
        // A year alone ("2027") would read as milliseconds after 1970.
        if (text.size() - sign == 4) return false;
        // strtoll leaves errno alone on success, so an old value would look like an overflow.
        errno = 0;  // milliseconds since the epoch
        const long long v = strtoll(s, nullptr, 10);
        if (errno != 0) return false;
        *millis = v;
        return true;
    }
    unsigned y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    // The length check comes first, as s[4] to s[9] are read unguarded after it; the month is
    // checked before daysInMonth indexes its table with it.
    if (text.size() < 10 || !digits(s, 4, &y) || s[4] != '-' || !digits(s + 5, 2, &mo) ||
        s[7] != '-' || !digits(s + 8, 2, &d) || mo < 1 || mo > 12 || d < 1 ||
        d > daysInMonth(y, mo)) {
        return false;
    }
    const char* p = s + 10;
    if (*p == 'T' || *p == ' ') {
        if (!digits(p + 1, 2, &h) || p[3] != ':' || !digits(p + 4, 2, &mi)) return false;
        p += 6;
        if (*p == ':') {
            if (!digits(p + 1, 2, &sec)) return false;
            p += 3;
            if (*p == '.') {
                if (!isdigit(static_cast<unsigned char>(p[1]))) return false;  // "00.Z"
                // The scale runs 100, 10, 1, then 0: ".2505" gives 250 ms, and its last 5 only
                // sets the flag, making 251 when rounding up. ".9995" can so reach 1000, which the
                // final sum carries into the next second.
                unsigned scale = 100;
                bool below = false;  // digits past the millisecond, not zero
                for (++p; isdigit(static_cast<unsigned char>(*p)); ++p, scale /= 10) {
                    ms += static_cast<unsigned>(*p - '0') * scale;
                    below = below || (scale == 0 && *p != '0');
                }
                if (below && roundUp) ++ms;  // a bound from: no earlier millisecond passes
            }
        }
    }
    if (*p == 'Z') ++p;
    if (*p != '\0' || h > 23 || mi > 59 || sec > 59) return false;  // as date(1): no 24:00, no :60
    *millis = ((daysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + sec * 1000 + ms;
    return true;
}

// "5" gives 5 to 5, "5-" 5 to SIZE_MAX and "-5" 0 to 5; "1-2-3" fails because its second half
// still holds a dash. The outputs may have been written even when the result is false.
bool parseRecordRange(const std::string& text, size_t* first, size_t* last) {
    const size_t dash = text.find('-');
    const std::string a = text.substr(0, dash),
                      b = dash == std::string::npos ? a : text.substr(dash + 1);
    const auto number = [](const std::string& t, size_t* v, size_t missing) {
        if (t.empty()) {
            *v = missing;
            return true;
        }
        if (t.find_first_not_of("0123456789") != std::string::npos || t.size() > 18) return false;
        *v = static_cast<size_t>(strtoull(t.c_str(), nullptr, 10));
        return true;
    };
    return !text.empty() && text != "-" && number(a, first, 0) && number(b, last, SIZE_MAX) &&
           *first <= *last;
}

uint16_t parseFlag(const std::string& text) {
    std::string upper;
    for (char c : text) upper += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (unsigned bit = 0; bit < FLP_BATCH_FLAG_COUNT; ++bit) {
        const std::string name = flagName(bit);
        if (upper == name || "HAS_" + upper == name) return static_cast<uint16_t>(1u << bit);
    }
    return 0;
}

bool applyFilters(const Filters& f, const DecodedRecord& in, DecodedRecord* out) {
    if (f.records && (in.number < f.firstRecord || in.number > f.lastRecord)) return false;
    if (!f.onFixes()) {
        *out = in;
        return true;
    }
    *out = in;
    out->count = 0;
    for (uint32_t i = 0; i < in.count; ++i) {
        const FlpBatchLogEntry& e = in.entries[i];
        const int64_t t = static_cast<int64_t>(e.timestamp);
        const bool window = f.since || f.until;
        if ((window && isAbsentEntry(e)) || (f.since && t < f.sinceMillis) ||
            (f.until && t > f.untilMillis) || (e.flags & f.has) != f.has ||
            (f.maxAccuracy && !(has(e, HAS_ACCURACY) && accuracyAtMost(e.accuracy, f)))) {
            continue;
        }
        out->entries[out->count] = e;
        out->entryIndex[out->count] = in.entryIndex[i];
        ++out->count;
    }
    return out->count > 0;
}

size_t dropDuplicates(Dedupe* d, DecodedRecord* r) {
    uint32_t order[FLP_BATCH_MAX_ENTRIES];
    uint32_t n = 0;
    for (uint32_t i = 0; i < r->count; ++i) {
        if (!isAbsentEntry(r->entries[i])) order[n++] = i;
    }
    // Duplicates are looked for in time order but only marked by place, so the survivors keep
    // their stored order.
    fixesInTimeOrder(*r, order, n);
    bool drop[FLP_BATCH_MAX_ENTRIES] = {};
    size_t dropped = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const FlpBatchLogEntry& e = r->entries[order[k]];
        // Such a fix is kept and leaves the remembered position alone, so equal positions on
        // either side of it still compare as neighbours.
        if (!has(e, HAS_LAT_LONG) || !isfinite(e.latitude) || !isfinite(e.longitude) ||
            fabs(e.latitude) > 90 || fabs(e.longitude) > 180) {
            continue;  // no position the summary takes
        }
        const int64_t t = static_cast<int64_t>(e.timestamp);
        if (d->have && t == d->time && e.latitude == d->latitude && e.longitude == d->longitude) {
            drop[order[k]] = true;
            ++dropped;
            continue;
        }
        *d = Dedupe{true, t, e.latitude, e.longitude, d->dropped};
    }
    // Closes the gaps in place: the write position never passes the read position, so no unread
    // entry is overwritten.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < r->count; ++i) {
        if (drop[i]) continue;
        r->entries[kept] = r->entries[i];
        r->entryIndex[kept++] = r->entryIndex[i];
    }
    r->count = kept;
    d->dropped += dropped;
    return dropped;
}
