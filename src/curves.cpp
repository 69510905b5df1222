#include "curves.h"
#include "config/language.h"

#include <string.h>

// Indexed by curve type.
struct curve_info {
    const char *name;
    u8 translate;
    u8 num_points; // parameters the type uses
};

static const struct curve_info curve_types[] = {
    {"1-to-1", 1, 0},   {"Fixed", 1, 0},     {"Min/Max", 1, 1},   {"Zero/Max", 1, 1},
    {"> 0", 0, 1},      {"< 0", 0, 1},       {"ABSVAL", 1, 1},    {"EXPO %d", 1, 2},
    {"Deadband", 1, 2}, {"3 Point", 1, 3},   {"5 Point", 1, 5},   {"7 Point", 1, 7},
    {"9 Point", 1, 9},  {"11 Point", 1, 11}, {"13 Point", 1, 13},
};

// The whole stored word, smooth bit included.
static u32 raw_type(const struct Curve *curve) {
    return (u32)curve->type;
}

// A translated name is used as a format only when it has the one number conversion of the
// original; a translation file cannot make the formatting read anything else.
static const char *expo_format(const char *english) {
    const char *translated = _tr(english);
    int conversions = 0;
    for (const char *p = translated; *p; p++) {
        if (*p != '%') continue;
        if (p[1] == 'd')
            conversions++;
        else
            return english;
        p++;
    }
    return conversions == 1 ? translated : english;
}

static s32 clamp_value(s32 x) {
    if (x > CHAN_MAX_VALUE) return CHAN_MAX_VALUE;
    if (x < CHAN_MIN_VALUE) return CHAN_MIN_VALUE;
    return x;
}

// Blend of the cubic and the line, k % of the cubic, for 0 <= x <= 10000 and 0 <= k <= 100.
static u32 expou(u32 x, u32 k) {
    u32 c = x * x / 10000;
    c = c * x / 10000;
    return (k * c + (100 - k) * x + 50) / 100;
}

static s32 expo(s32 x, const struct Curve *curve) {
    s32 k = x < 0 ? curve->points[1] : curve->points[0];
    if (k == 0) return x;
    // A stored value beyond ±100 % would make expou's blend go negative and wrap.
    if (k > 100) k = 100;
    if (k < -100) k = -100;
    u32 ax = (u32)(x < 0 ? -x : x);
    s32 y;
    if (k > 0) {
        y = (s32)expou(ax, (u32)k);
    } else {
        y = CHAN_MAX_VALUE - (s32)expou(CHAN_MAX_VALUE - ax, (u32)-k);
    }
    return x < 0 ? -y : y;
}

static s32 deadband(s32 x, const struct Curve *curve) {
    s32 k = (u8)(x < 0 ? curve->points[1] : curve->points[0]);
    s32 g;
    if (k == 0) {
        g = 10000;
    } else {
        s32 v = x < 0 ? -x : x;
        if (v < k * 10) {
            g = 0;
        } else {
            s32 u = (1000 * (v - 10000) + (1000 - k) * 10000) / (1000 - k);
            g = u * 10000 / v;
        }
    }
    return x * g / 10000;
}

// Left end of straight segment i, rounded toward zero to whole percent; segment i ends where
// segment i + 1 begins.
static constexpr s32 segment_start(s32 i, s32 step) {
    return ((i * step - 10000) / 100) * 100;
}

// The segment ends of every point count, worked out once: the evaluation runs for every mixer
// on every pass, and the ends depend on nothing but the count.
struct segment_table {
    s32 step[MAX_POINTS + 1];              // by point count
    s32 start[MAX_POINTS + 1][MAX_POINTS]; // by point count and segment
};

static constexpr struct segment_table make_segment_table(void) {
    struct segment_table t = {};
    for (s32 n = 3; n <= MAX_POINTS; n += 2) {
        t.step[n] = 20000 / (n - 1);
        for (s32 i = 0; i < n; i++)
            t.start[n][i] = segment_start(i, t.step[n]);
    }
    return t;
}

static constexpr struct segment_table segments = make_segment_table();

static s32 interpolate(const struct Curve *curve, s32 x, unsigned num_points) {
    s32 n = (s32)num_points;
    s32 step = segments.step[n];
    const s32 *start = segments.start[n];
    // The first segment whose end is not left of x holds it (a shared end belongs to the lower
    // one). Start from the segment the step suggests; rounding moves it by one at most.
    s32 i = (x + 10000) / step;
    if (i > n - 2) i = n - 2;
    while (i > 0 && x <= start[i])
        i--;
    while (i <= n - 2 && x > start[i + 1])
        i++;
    if (i > n - 2) return curve->points[n - 1] * 100;
    s32 x0 = start[i];
    s32 x1 = start[i + 1];
    s32 p0 = curve->points[i];
    s32 p1 = curve->points[i + 1];
    return (p0 + (x - x0) * (p1 - p0) / (x1 - x0)) * 100;
}

// Slope at point i in percent per percent, 1024 = 1.0; flat at a local extreme and at most
// three times a neighbouring secant, so that no segment overshoots its points.
static s32 compute_tangent(const struct Curve *curve, unsigned num_points, unsigned i) {
    const s8 *p = curve->points;
    s32 d = 200 / ((s32)num_points - 1);
    if (i == 0) return ((p[1] - p[0]) * 1024) / d;
    if (i == num_points - 1) return ((p[i] - p[i - 1]) * 1024) / d;
    s32 a = ((p[i] - p[i - 1]) * 1024) / d;
    s32 b = ((p[i + 1] - p[i]) * 1024) / d;
    s32 m = (a + b) / 2;
    if (a == 0 || b == 0 || (a < 0) != (b < 0)) return 0;
    if (m * 1024 / a > 3072) return 3 * a;
    if (m * 1024 / b > 3072) return 3 * b;
    return m;
}

// tangent holds the slopes at every point of the curve, or is NULL: then the two the segment
// needs are worked out here.
static s32 hermite_spline(const struct Curve *curve, s32 x, unsigned num_points,
                          const s32 *tangent) {
    s32 n = (s32)num_points;
    s32 step = segments.step[n];
    x = clamp_value(x);
    // Segment i spans i * step - 10000 and one step on, the last one to 10000 exactly; a shared
    // end belongs to the lower segment.
    s32 i = (x + 10000) / step;
    if (i > n - 2) i = n - 2;
    if (i > 0 && x == i * step - 10000) i--;
    s32 x0 = i * step - 10000;
    s32 x1 = i == n - 2 ? 10000 : x0 + step;
    s32 y0 = curve->points[i] * 100;
    s32 y1 = curve->points[i + 1] * 100;
    s32 m0 = tangent ? tangent[i] : compute_tangent(curve, num_points, (unsigned)i);
    s32 m1 = tangent ? tangent[i + 1] : compute_tangent(curve, num_points, (unsigned)i + 1);
    s32 h = x1 - x0;
    // x0 <= x <= x1, so s, s2 and s3 lie in 0..1024 and unsigned arithmetic gives the same
    // truncations with less work.
    s32 s = (s32)((u32)(x - x0) * 1024 / (u32)h);
    s32 s2 = (s32)((u32)(s * s) / 1024);
    s32 s3 = (s32)((u32)(s2 * s) / 1024);
    s32 h00 = 2 * s3 - 3 * s2 + 1024;
    s32 h10 = s3 - 2 * s2 + s;
    s32 h01 = 3 * s2 - 2 * s3;
    s32 h11 = s3 - s2;
    return (y0 * h00 + (m0 * h10 / 1024) * h + (m1 * h11 / 1024) * h + y1 * h01) / 1024;
}

// The slopes of a smoothed curve depend only on its points: the cache keeps them with a copy of
// the curve they were worked out for, and works them out anew whenever the curve differs.
static const s32 *cached_tangents(const struct Curve *curve, unsigned num_points,
                                  struct CurveCache *cache) {
    if (cache->curve.type != curve->type ||
        memcmp(cache->curve.points, curve->points, sizeof(curve->points)) != 0) {
        cache->curve.type = curve->type;
        memcpy(cache->curve.points, curve->points, sizeof(curve->points));
        for (unsigned i = 0; i < num_points; i++)
            cache->tangent[i] = compute_tangent(curve, num_points, i);
    }
    return cache->tangent;
}

s32 CURVE_EvaluateCached(s32 xval, struct Curve *curve, struct CurveCache *cache) {
    u32 raw = raw_type(curve);
    unsigned type = raw & 0x7F;
    if (type == CURVE_NONE) return xval;
    s32 x = clamp_value(xval);
    s32 p = curve->points[0] * 100;
    s32 d;
    switch (type) {
    case CURVE_FIXED:
        return CHAN_MAX_VALUE;
    case CURVE_MIN_MAX:
        return x < p ? CHAN_MIN_VALUE : CHAN_MAX_VALUE;
    case CURVE_ZERO_MAX:
        return x < p ? 0 : CHAN_MAX_VALUE;
    case CURVE_GT_ZERO:
        d = 10000 - p;
        if (d <= 0 || x < p) return 0;
        return (x - p) * 10000 / d;
    case CURVE_LT_ZERO:
        d = -10000 - p;
        if (d >= 0 || x > p) return 0;
        return -(x - p) * 10000 / d;
    case CURVE_ABSVAL:
        if (x < p) {
            d = -10000 - p;
            if (d >= 0) return 0;
        } else {
            d = 10000 - p;
            if (d <= 0) return 0;
        }
        return (x - p) * 10000 / d;
    case CURVE_EXPO:
        return expo(x, curve);
    case CURVE_DEADBAND:
        return deadband(x, curve);
    case CURVE_3POINT:
    case CURVE_5POINT:
    case CURVE_7POINT:
    case CURVE_9POINT:
    case CURVE_11POINT:
    case CURVE_13POINT:
        if (raw & CURVE_SMOOTH) {
            unsigned n = curve_types[type].num_points;
            return hermite_spline(curve, x, n, cache ? cached_tangents(curve, n, cache) : NULL);
        }
        return interpolate(curve, x, curve_types[type].num_points);
    default:
        // No such type is ever stored; pass the input through rather than read past the points.
        return x;
    }
}

s32 CURVE_Evaluate(s32 xval, struct Curve *curve) {
    return CURVE_EvaluateCached(xval, curve, NULL);
}

const char *CURVE_GetName(char *str, struct Curve *curve) {
    unsigned type = raw_type(curve) & 0x7F;
    if (type >= ARRAY_SIZE(curve_types)) return _tr("Unknown");
    const struct curve_info *info = &curve_types[type];
    if (type == CURVE_EXPO) {
        tfp_sprintf(str, expo_format(info->name), curve->points[0]);
        return str;
    }
    return info->translate ? _tr(info->name) : info->name;
}

unsigned CURVE_NumPoints(struct Curve *curve) {
    unsigned type = raw_type(curve) & 0x7F;
    // A type beyond the table would name more points than the record holds.
    return type < ARRAY_SIZE(curve_types) ? curve_types[type].num_points : 0;
}
