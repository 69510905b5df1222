/*
 * Checks curve evaluation, parameter counts and display names against precomputed tables and by
 * sweeping the input range. Inputs and results are in hundredths of a percent, so 10000 is 100 %,
 * while the parameters of a curve are signed bytes. Evaluation tests build a curve with make_curve
 * and run CURVE_Evaluate on it, directly or through eval; the straight and smoothed results of the
 * point curves share one input list and are matched to it by position. The name tests have a
 * fixture of their own because the loaded language is global state: it must be put back after each
 * test, and a language file must be written to a mounted file system before it is read.
 */
#include "sim_fixture.h"
#include "curves.h"
#include "config/language.h"

#include <initializer_list>
#include <string>

// Expected values in the tables below were computed with a separate Python model of the curve
// formulas (integer arithmetic, divisions truncated toward zero, 32-bit wrap in expou), not
// with this code; the comments name the truncation a row shows where it is not obvious.

namespace {

// Points that are not listed stay 0, because the whole struct is cleared first. Tests rely on
// this: {} with CURVE_MIN_MAX means a threshold of 0. Each value is narrowed to s8, so it must lie
// in -128..127 to arrive unchanged.
struct Curve make_curve(unsigned type, std::initializer_list<int> points) {
    struct Curve c;
    memset(&c, 0, sizeof(c));
    // The smooth bit is no value of the enumeration: the word is written as stored.
    u32 raw = type;
    // The copy takes all four bytes of raw, so it relies on the type field being at least that
    // wide.
    memcpy(&c.type, &raw, sizeof(raw));
    unsigned i = 0;
    // The length is not checked against the points array. The longest lists used here have 13
    // entries, which is what CURVE_13POINT needs.
    for (int p : points)
        c.points[i++] = (s8)p;
    return c;
}

// Builds a new curve for every call, so no case can influence the next one. The long sweeps
// further down keep one curve instead and call CURVE_Evaluate themselves.
s32 eval(s32 x, unsigned type, std::initializer_list<int> points) {
    struct Curve c = make_curve(type, points);
    return CURVE_Evaluate(x, &c);
}

// The edge cases every caller relies on.
TEST(CurveEvaluate, EdgeCases) {
    // CURVE_NONE returns its input unclamped, whereas the next line shows the same 15000 limited
    // to 10000.
    EXPECT_EQ(eval(15000, CURVE_NONE, {}), 15000);
    EXPECT_EQ(eval(15000, CURVE_MIN_MAX, {}), 10000);
    // An input equal to the threshold belongs to the upper side; only a smaller one, such as -1,
    // gives -10000.
    EXPECT_EQ(eval(0, CURVE_MIN_MAX, {0}), 10000);
    EXPECT_EQ(eval(-1, CURVE_MIN_MAX, {0}), -10000);
    for (s32 x = -10000; x <= 10000; x += 125) {
        // A threshold of 100 % leaves a range of 10000 - 10000 = 0 to scale over. The result has
        // to be 0 even at x = 10000, where a plain formula would divide by zero.
        EXPECT_EQ(eval(x, CURVE_GT_ZERO, {100}), 0) << x;
        // With both bands at 0 the gain is exactly 1, x = 0 included, so no rounding may show.
        EXPECT_EQ(eval(x, CURVE_DEADBAND, {0, 0}), x) << x;
    }
    // Linear for positive inputs, curved for negative ones.
    for (s32 x = 0; x <= 10000; x += 125)
        EXPECT_EQ(eval(x, CURVE_EXPO, {0, 50}), x) << x;
    // Negative inputs use the second weight on the magnitude and then restore the sign: 5000 *
    // 5000 / 10000 = 2500, 2500 * 5000 / 10000 = 1250, and (50 * 1250 + 50 * 5000 + 50) / 100 =
    // 3125.
    EXPECT_EQ(eval(-5000, CURVE_EXPO, {0, 50}), -3125);
    // Dead bands are stored in tenths of a percent, so 100 means 1000 input units, not 10000 as it
    // would for a threshold.
    for (s32 x = 0; x <= 999; x++)
        EXPECT_EQ(eval(x, CURVE_DEADBAND, {100}), 0) << x;
    EXPECT_EQ(eval(10000, CURVE_DEADBAND, {100}), 10000);
    // Straight point curves work in whole percent: 1234 * 100 / 10000 truncates to 12, hence 1200.
    EXPECT_EQ(eval(1234, CURVE_3POINT, {-100, 0, 100}), 1200);
    // The offset is measured from the left end of the segment, so truncation goes downwards here:
    // 8766 * 100 / 10000 = 87 and -100 + 87 = -13. The result is therefore not the mirror of the
    // one above.
    EXPECT_EQ(eval(-1234, CURVE_3POINT, {-100, 0, 100}), -1300);
    // With seven points the spacing of 200 / 6 truncates to 33 %, so the last segment runs from
    // 6600 to 9900. Inputs above that must hold the last point rather than extrapolate.
    for (s32 x = 9901; x <= 10000; x++) {
        EXPECT_EQ(eval(x, CURVE_7POINT, {0, 10, 20, 30, 40, 50, -60}), -6000) << x;
    }
}

// The end points of expo stay fixed for every weight, on both sides and in both directions.
TEST(CurveEvaluate, ExpoEndPointsAreFixed) {
    // At 10000 the cubic and the linear part are both 10000, so the weights cancel out; the
    // rounding term 50 / 100 truncates to 0. Negative weights evaluate 10000 - x and subtract the
    // result from 10000, which merely swaps the two end points.
    for (int k = -100; k <= 100; k++) {
        EXPECT_EQ(eval(10000, CURVE_EXPO, {k, k}), 10000) << k;
        EXPECT_EQ(eval(-10000, CURVE_EXPO, {k, k}), -10000) << k;
        EXPECT_EQ(eval(0, CURVE_EXPO, {k, k}), 0) << k;
    }
}

TEST(CurveEvaluate, SmoothedStraightLineFollowsTheInput) {
    // Tangents are all 1024 here; the truncations leave at most 5 units off the line.
    struct Curve c = make_curve(CURVE_5POINT | CURVE_SMOOTH, {-100, -50, 0, 50, 100});
    // Every single input is tried because the error depends on the position within a segment, so a
    // coarser step could miss the largest one.
    for (s32 x = -10000; x <= 10000; x++) {
        s32 y = CURVE_Evaluate(x, &c);
        EXPECT_LE(y > x ? y - x : x - y, 5) << x;
    }
}

// One table row. The parameter p0 is in whole percent, x and y are in hundredths, so a p0 of 25
// puts the threshold at 2500.
struct OneParamCase {
    unsigned type;
    int p0;
    s32 x;
    s32 y;
};

// Thresholds beyond the input range are legal: -128 puts it at -12800, so CURVE_MIN_MAX is high
// everywhere. CURVE_GT_ZERO rescales what lies above the threshold to the full range, for example
// (5000 - 3000) * 10000 / 7000 = 2857 for p0 = 30. CURVE_LT_ZERO does the same below it, and
// CURVE_ABSVAL rises on both sides, at -5000 with p0 = 20 to -7000 * 10000 / -12000 = 5833.
TEST(CurveEvaluate, OneParameterTypes) {
    const OneParamCase cases[] = {
        // Only type 0 passes out-of-range inputs through.
        {CURVE_NONE, 0, 0, 0},
        {CURVE_NONE, 0, 15000, 15000},
        {CURVE_NONE, 0, -15000, -15000},
        {CURVE_NONE, 0, INT32_MAX, INT32_MAX},
        {CURVE_NONE, 0, INT32_MIN, INT32_MIN},
        {CURVE_NONE, 77, 1234, 1234},
        {CURVE_FIXED, 50, -20000, 10000},
        {CURVE_FIXED, 50, 0, 10000},
        {CURVE_FIXED, 50, INT32_MIN, 10000},
        {CURVE_MIN_MAX, 0, 15000, 10000},
        {CURVE_MIN_MAX, 0, -15000, -10000},
        {CURVE_MIN_MAX, 25, 2499, -10000},
        {CURVE_MIN_MAX, 25, 2500, 10000},
        {CURVE_MIN_MAX, -128, -10000, 10000},
        {CURVE_MIN_MAX, 0, INT32_MAX, 10000},
        {CURVE_ZERO_MAX, -40, -4001, 0},
        {CURVE_ZERO_MAX, -40, -4000, 10000},
        {CURVE_ZERO_MAX, -40, 9999, 10000},
        {CURVE_ZERO_MAX, 127, 20000, 0}, // clamped to 10000, still below 12700
        {CURVE_GT_ZERO, 0, -1, 0},
        {CURVE_GT_ZERO, 0, 0, 0},
        {CURVE_GT_ZERO, 0, 1, 1},
        {CURVE_GT_ZERO, 0, 3333, 3333},
        {CURVE_GT_ZERO, 0, 20000, 10000},
        {CURVE_GT_ZERO, 30, 2999, 0},
        {CURVE_GT_ZERO, 30, 3000, 0},
        {CURVE_GT_ZERO, 30, 3001, 1},    // 10000 / 7000
        {CURVE_GT_ZERO, 30, 5000, 2857}, // 2857.14
        {CURVE_GT_ZERO, 30, 9999, 9998}, // 9998.57
        {CURVE_GT_ZERO, 30, 10000, 10000},
        {CURVE_GT_ZERO, -50, -5001, 0},
        {CURVE_GT_ZERO, -50, -5000, 0},
        {CURVE_GT_ZERO, -50, 0, 3333},
        {CURVE_GT_ZERO, -50, 1, 3334},
        {CURVE_GT_ZERO, 127, 10000, 0},
        {CURVE_GT_ZERO, -128, -10000, 1228},
        {CURVE_GT_ZERO, -128, 10000, 10000},
        {CURVE_LT_ZERO, 0, 1, 0},
        {CURVE_LT_ZERO, 0, 0, 0},
        {CURVE_LT_ZERO, 0, -1, -1},
        {CURVE_LT_ZERO, 0, -3333, -3333},
        {CURVE_LT_ZERO, 0, -20000, -10000},
        {CURVE_LT_ZERO, -30, -2999, 0},
        {CURVE_LT_ZERO, -30, -3000, 0},
        {CURVE_LT_ZERO, -30, -3001, -1},    // toward zero
        {CURVE_LT_ZERO, -30, -5000, -2857}, // -2857.14 toward zero
        {CURVE_LT_ZERO, -30, -9999, -9998},
        {CURVE_LT_ZERO, 50, 5001, 0},
        {CURVE_LT_ZERO, 50, 5000, 0},
        {CURVE_LT_ZERO, 50, 0, -3333},
        {CURVE_LT_ZERO, 50, -1, -3334},
        {CURVE_LT_ZERO, -100, -10000, 0}, // d = 0
        {CURVE_LT_ZERO, -100, -9999, 0},
        {CURVE_LT_ZERO, 127, 10000, -1189},
        {CURVE_LT_ZERO, 127, -10000, -10000},
        {CURVE_ABSVAL, 0, -10000, 10000},
        {CURVE_ABSVAL, 0, -3333, 3333},
        {CURVE_ABSVAL, 0, -1, 1},
        {CURVE_ABSVAL, 0, 0, 0},
        {CURVE_ABSVAL, 0, 1, 1},
        {CURVE_ABSVAL, 0, 20000, 10000},
        {CURVE_ABSVAL, 20, -10000, 10000},
        {CURVE_ABSVAL, 20, -5000, 5833}, // 5833.33
        {CURVE_ABSVAL, 20, 1999, 0},     // lower side: -1 * 10000 / -12000
        {CURVE_ABSVAL, 20, 2000, 0},
        {CURVE_ABSVAL, 20, 5000, 3750},
        {CURVE_ABSVAL, 20, 7777, 7221}, // 7221.25
        {CURVE_ABSVAL, 20, 10000, 10000},
        {CURVE_ABSVAL, -100, -10000, 0},
        {CURVE_ABSVAL, -100, 0, 5000},
        {CURVE_ABSVAL, -100, 10000, 10000},
        {CURVE_ABSVAL, 100, -10000, 10000},
        {CURVE_ABSVAL, 100, 0, 5000},
        {CURVE_ABSVAL, 100, 9999, 0},  // lower side: -1 * 10000 / -20000
        {CURVE_ABSVAL, 100, 10000, 0}, // upper side, d = 0
    };
    // All rows share one assertion, so the message has to carry the row's values to tell which one
    // failed.
    for (const OneParamCase &c : cases) {
        EXPECT_EQ(eval(c.x, c.type, {c.p0}), c.y)
            << "type " << c.type << " p0 " << c.p0 << " x " << c.x;
    }
}

// One row for the types with a parameter per side: p0 applies to positive inputs and p1 to
// negative ones. Expo reads them as weights in percent, the dead band as unsigned tenths of a
// percent.
struct TwoParamCase {
    int p0;
    int p1;
    s32 x;
    s32 y;
};

// A positive weight k mixes k parts of the cubic x*x*x with 100 - k parts of x, truncating after
// each division. A negative weight bends the other way by mirroring: for -30 and an input of -1,
// 9999 is evaluated to 9998, and 10000 - 9998 gives a magnitude of 2. The order of the truncations
// is part of the expected values, so rearranging the formula can shift results by a unit.
TEST(CurveEvaluate, Expo) {
    const TwoParamCase cases[] = {
        {0, 50, 1, 1},
        {0, 50, 5000, 5000},
        {0, 50, -1, -1},
        {0, 50, -5000, -3125},
        {0, 50, -9999, -9998},
        {0, 50, -20000, -10000},
        {100, 100, 1, 0},   // (0 + 0 + 50) / 100
        {100, 100, 100, 0}, // x*x/10000 = 1, then 1*100/10000 = 0
        {100, 100, 1234, 18},
        {100, 100, 5000, 1250},
        {100, 100, 9999, 9997},
        {100, 100, -5000, -1250},
        {100, 100, -7071, -3534},
        {30, -30, 3333, 2444},
        {30, -30, 5000, 3875},
        {30, -30, 9000, 8487},
        {30, -30, -1, -2}, // mirror: 10000 - 9998
        {30, -30, -3333, -4444},
        {30, -30, -5000, -6125},
        {30, -30, -9000, -9297},
        {-100, -100, 1, 3},
        {-100, -100, 50, 150},
        {-100, -100, 2500, 5782},
        {-100, -100, 5000, 8750},
        {-100, -100, 9999, 10000},
        {-100, -100, -1, -3},
        {-45, 67, 7777, 8728},
        {-45, 67, 149, 280},
        {-45, 67, -149, -49},
        {-45, 67, -7777, -5717},
        {1, -1, 5000, 4963},
        {1, -1, -5000, -5037},
        // Weights stored beyond ±100 % act as ±100 %.
        {127, -128, 1, 0},
        {127, -128, 5000, 1250},
        {127, -128, -1, -3},
        {127, -128, -5000, -8750},
    };
    for (const TwoParamCase &c : cases) {
        EXPECT_EQ(eval(c.x, CURVE_EXPO, {c.p0, c.p1}), c.y)
            << "p " << c.p0 << "," << c.p1 << " x " << c.x;
    }
}

// Beyond the band the output starts at 0 and reaches 10000 at full input. It is computed as a gain
// that is truncated and then applied to the input, so it can fall below the exact ratio: for a
// band of 1000 and an input of 9999 the table expects 9997, although 8999 * 10000 / 9000 is 9998.
TEST(CurveEvaluate, Deadband) {
    const TwoParamCase cases[] = {
        {0, 0, -10000, -10000},
        {0, 0, 0, 0},
        {0, 0, 4321, 4321},
        {100, 0, 1000, 0},
        {100, 0, 1001, 0}, // gain 11 / 10000 of 1001 truncates to 0
        {100, 0, 5000, 4444},
        {100, 0, 9999, 9997},
        {100, 0, -1, -1}, // the negative side has no dead band
        {100, 0, -999, -999},
        {25, 250, 249, 0},
        {25, 250, 251, 0},
        {25, 250, 6000, 5896},
        {25, 250, 10000, 10000},
        {25, 250, -2499, 0},
        {25, 250, -2501, 0},
        {25, 250, -6000, -4665},
        {25, 250, -10000, -10000},
        // -1 and -56 read as 255 and 200 tenths of a percent.
        {-1, -56, 2549, 0},
        {-1, -56, 2550, 0},
        {-1, -56, 2551, 0},
        {-1, -56, 7000, 5972},
        {-1, -56, 9999, 9997},
        {-1, -56, -2000, 0},
        {-1, -56, -2200, -249}, // gain 1136 truncated first: -2200 * 1136 / 10000
        {-1, -56, -2201, -250},
        {-1, -56, -9999, -9997},
        {7, 3, 69, 0},
        {7, 3, 71, 0},
        {7, 3, 123, 52},
        {7, 3, -29, 0},
        {7, 3, -31, 0},
        {7, 3, -123, -92},
    };
    for (const TwoParamCase &c : cases) {
        EXPECT_EQ(eval(c.x, CURVE_DEADBAND, {c.p0, c.p1}), c.y)
            << "p " << c.p0 << "," << c.p1 << " x " << c.x;
    }
}

// Inputs shared by the point-curve tables, with the results of each curve in the same order.
const s32 point_inputs[] = {-20000, -10000, -9999, -8888, -7500, -5001, -3333, -1234,
                            -1,     0,      1,     777,   2500,  4321,  6666,  8000,
                            9899,   9900,   9901,  9999,  10000, 20000};
// Sizes the result columns below. A new input needs a result at the same position in every column;
// a column that is too short still compiles and is filled up with zeros at its end.
constexpr size_t NUM_POINT_INPUTS = ARRAY_SIZE(point_inputs);

// One set of points with its results for both evaluations. Here type is the plain type; the
// smoothed test adds CURVE_SMOOTH itself.
struct PointCurveCase {
    unsigned type;
    // An initializer_list only refers to its values. The arrays behind the table below live as
    // long as the table, but a case that takes its list from a temporary would be left dangling.
    std::initializer_list<int> points;
    // Multiples of 100, since the straight evaluation yields whole percents; the smoothed column
    // has finer steps.
    s32 straight[NUM_POINT_INPUTS];
    s32 smooth[NUM_POINT_INPUTS];
};

// The point sets reach every tangent rule: flat at a local extreme, three times either secant,
// and the mean of both.
const PointCurveCase point_cases[] = {
    {CURVE_3POINT,
     {-70, 35, 90},
     // -1 lies in the first segment: -70 + 9999 * 105 / 10000 = 34, so 3400.
     {-7000, -7000, -7000, -5900, -4400, -1800, 0,    2200, 3400, 3500, 3500,
      3900,  4800,  5800,  7100,  7900,  8900,  8900, 8900, 8900, 9000, 9000},
     {-7000, -7000, -7000, -5811, -4255, -1447, 362,  2434, 3500, 3500, 3500,
      4084,  5228,  6227,  7346,  7977,  8941,  8941, 8941, 9000, 9000, 9000}},
    {CURVE_5POINT,
     {-100, -20, 10, 15, 100},
     {-10000, -10000, -10000, -8300, -6000, -2100, -1000, 200,  900,  1000,  1000,
      1000,   1200,   1400,   4300,  6600,  9800,  9800,  9800, 9900, 10000, 10000},
     {-10000, -10000, -10000, -8130, -5687, -2004, -515, 582,  1000, 1000,  1000,
      1168,   1250,   1343,   3289,  5927,  9829,  9829, 9829, 9995, 10000, 10000}},
    {CURVE_7POINT,
     {-90, -60, -5, 0, 40, 44, 77},
     // Above 9900 the last point's value.
     {-9000, -9000, -9000, -8100, -6800, -3400, -600, -200, -100, 0,    0,
      900,   3000,  4100,  4400,  5800,  7600,  7700, 7700, 7700, 7700, 7700},
     {-9000, -9000, -9000, -8090, -6930, -2910, -500, -248, 0,    0,    0,
      710,   3274,  4188,  4400,  5410,  7595,  7595, 7595, 7696, 7700, 7700}},
    {CURVE_9POINT,
     {-100, -80, -30, -30, 0, 60, 62, 99, 100},
     {-10000, -10000, -10000, -9200, -8000, -3100, -3000, -1500, -100, 0,     0,
      1800,   6000,   6100,   8600,  9900,  9900,  9900,  9900,  9900, 10000, 10000},
     {-10000, -10000, -10000, -9278, -8000, -3000, -3000, -2039, -2,    0,     0,
      1998,   6000,   6109,   8941,  9944,  9997,  9997,  9997,  10000, 10000, 10000}},
    {CURVE_11POINT,
     {100, 80, 50, 40, 0, -10, -10, -50, -80, -95, -100},
     // Falling segments truncate toward zero, that is upwards: 1 gives -1000, not -1100.
     {10000, 10000, 10000, 8900,  7300,  4600,  2700,  -300,  -900,  -1000,  -1000,
      -1000, -2000, -5400, -8400, -9500, -9900, -9900, -9900, -9900, -10000, -10000},
     {10000, 10000, 10000, 8957,  7273,  4563,  2779,  -691,  -1000,  -1000,  -1000,
      -1000, -1460, -5554, -8647, -9500, -9976, -9976, -9977, -10000, -10000, -10000}},
    {CURVE_13POINT,
     {-100, -95, -60, -61, -20, 0, 5, 10, 50, 51, 90, 100, 70},
     // 9899: 100 + 1599 * -30 / 1600 = 71; from 9900 on the last point's value.
     {-10000, -10000, -10000, -9700, -7900, -6000, -2100, 100,  400,  500,  500,
      700,    3100,   5000,   9000,  9800,  7100,  7000,  7000, 7000, 7000, 7000},
     {-10000, -10000, -10000, -9823, -7554, -6100, -1998, 243,  500,  500,  500,
      613,    3174,   5049,   9006,  9979,  7200,  7200,  7197, 7001, 7000, 7000}},
};

// An example from the 5-point row: -8888 lies 1112 into a segment of 5000, so -100 + 1112 * 80 /
// 5000 = -83, giving -8300. The inputs of ±20000 must match the results at ±10000, which shows the
// clamping.
TEST(CurveEvaluate, StraightPointCurves) {
    for (const PointCurveCase &pc : point_cases) {
        struct Curve c = make_curve(pc.type, pc.points);
        for (size_t i = 0; i < NUM_POINT_INPUTS; i++) {
            EXPECT_EQ(CURVE_Evaluate(point_inputs[i], &c), pc.straight[i])
                << "type " << pc.type << " x " << point_inputs[i];
        }
    }
}

// A smoothed curve still passes through its points: in the 9-point row -7500 and 2500 are exact
// point positions, and both columns agree there. Between the points the tangents decide the shape.
TEST(CurveEvaluate, SmoothedPointCurves) {
    for (const PointCurveCase &pc : point_cases) {
        struct Curve c = make_curve(pc.type | CURVE_SMOOTH, pc.points);
        for (size_t i = 0; i < NUM_POINT_INPUTS; i++) {
            EXPECT_EQ(CURVE_Evaluate(point_inputs[i], &c), pc.smooth[i])
                << "type " << pc.type << " x " << point_inputs[i];
        }
    }
}

// The smoothing bit changes nothing but the evaluation of point curves.
TEST(CurveEvaluate, SmoothBitOnlyAffectsPointCurves) {
    // Thirteen values, enough for every type. The first two differ in sign, so expo bends
    // differently on its two sides, while the dead band reads -20 as 236 tenths of a percent.
    const std::initializer_list<int> points = {35, -20, 45, 60, -5, 10, 0, 0, 0, 0, 0, 0, 0};
    // Two buffers are needed because the expo name is written into the caller's buffer. With a
    // shared one both pointers would lead to the same text and the comparison could not fail.
    char plain_name[16], smooth_name[16];
    // Relies on the order of the enumeration, where the point curves follow CURVE_DEADBAND.
    for (unsigned type = CURVE_NONE; type <= CURVE_DEADBAND; type++) {
        struct Curve plain = make_curve(type, points);
        struct Curve smooth = make_curve(type | CURVE_SMOOTH, points);
        // The range goes beyond ±10000 to include clamped inputs, and the step of 37 lands mostly
        // between round values.
        for (s32 x = -12000; x <= 12000; x += 37) {
            EXPECT_EQ(CURVE_Evaluate(x, &smooth), CURVE_Evaluate(x, &plain))
                << "type " << type << " x " << x;
        }
    }
    for (unsigned type = CURVE_NONE; type <= 127; type++) {
        struct Curve plain = make_curve(type, points);
        struct Curve smooth = make_curve(type | CURVE_SMOOTH, points);
        EXPECT_EQ(CURVE_NumPoints(&smooth), CURVE_NumPoints(&plain)) << type;
        EXPECT_STREQ(CURVE_GetName(smooth_name, &smooth), CURVE_GetName(plain_name, &plain))
            << type;
    }
    // Within the point curves the two evaluations differ.
    for (const PointCurveCase &pc : point_cases) {
        struct Curve plain = make_curve(pc.type, pc.points);
        struct Curve smooth = make_curve(pc.type | CURVE_SMOOTH, pc.points);
        // The input -1234 is chosen because the two columns differ there in every case, for
        // example 2200 against 2434 for three points.
        EXPECT_NE(CURVE_Evaluate(-1234, &smooth), CURVE_Evaluate(-1234, &plain)) << pc.type;
    }
}

// Types that no file or editor produces: no parameters, and the input passes through clamped.
TEST(CurveEvaluate, UnknownTypesPassTheInputThrough) {
    // The value 15 is the first one after CURVE_MAX. All points are nonzero, so a type that
    // wrongly used one of them would be noticed.
    for (unsigned type : {15u, 16u, 100u, 127u}) {
        struct Curve c = make_curve(type, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50});
        EXPECT_EQ(CURVE_Evaluate(-4321, &c), -4321) << type;
        EXPECT_EQ(CURVE_Evaluate(30000, &c), 10000) << type;
        EXPECT_EQ(CURVE_NumPoints(&c), 0u) << type;
    }
}

// Parameters at the ends of their storage keep every result within ±128 %.
TEST(CurveEvaluate, ExtremeParametersStayInRange) {
    // The sets are all highest, all lowest, alternating with the steepest possible step of 255
    // between neighbours, and rising evenly by 21.
    const std::initializer_list<int> sets[] = {
        {127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127},
        {-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128},
        {-128, 127, -128, 127, -128, 127, -128, 127, -128, 127, -128, 127, -128},
        {-128, -107, -86, -65, -44, -23, -2, 19, 40, 61, 82, 103, 124},
    };
    for (const auto &points : sets) {
        for (unsigned type = CURVE_FIXED; type <= CURVE_MAX; type++) {
            for (unsigned smooth : {0u, (unsigned)CURVE_SMOOTH}) {
                struct Curve c = make_curve(type | smooth, points);
                for (s32 x = -10000; x <= 10000; x++) {
                    s32 y = CURVE_Evaluate(x, &c);
                    // A plain comparison with FAIL stops at the first bad value. An expectation
                    // per input could flood the output, as each curve is evaluated 20001 times.
                    if (y > 12800 || y < -12800) {
                        FAIL() << "type " << (type | smooth) << " x " << x << " gives " << y;
                    }
                }
            }
        }
    }
}

// CURVE_FIXED counts no parameter, in keeping with the table above, where it gives 10000 although
// p0 is 50.
TEST(CurveNumPoints, EveryType) {
    const unsigned expected[] = {0, 0, 1, 1, 1, 1, 1, 2, 2, 3, 5, 7, 9, 11, 13};
    // The array is indexed by the type's value, so a type added to the enumeration must get its
    // entry at the matching place.
    static_assert(ARRAY_SIZE(expected) == CURVE_MAX + 1, "one entry per curve type");
    for (unsigned type = 0; type <= CURVE_MAX; type++) {
        struct Curve c = make_curve(type, {});
        EXPECT_EQ(CURVE_NumPoints(&c), expected[type]) << type;
    }
}

// Fixture for tests that may load a translation. Going back to language 0 in TearDown also covers
// a test that ended early on a failed assertion, so later tests see the English names again.
class CurveNames : public SimTest {
  protected:
    void TearDown() override {
        // Done before the base class takes down the simulation, while everything the call may use
        // is still in place.
        CONFIG_ReadLang(0);
        SimTest::TearDown();
    }
};

const char *const english_names[] = {
    "1-to-1",   "Fixed",   "Min/Max", "Zero/Max", "> 0",     "< 0",      "ABSVAL",   "EXPO 0",
    "Deadband", "3 Point", "5 Point", "7 Point",  "9 Point", "11 Point", "13 Point",
};

TEST_F(CurveNames, EveryType) {
    static_assert(ARRAY_SIZE(english_names) == CURVE_MAX + 1, "one name per curve type");
    char buf[16];
    for (unsigned type = 0; type <= CURVE_MAX; type++) {
        struct Curve c = make_curve(type, {});
        EXPECT_STREQ(CURVE_GetName(buf, &c), english_names[type]) << type;
    }
    // Values above CURVE_MAX must not index past the table of names.
    for (unsigned type : {15u, 64u, 127u}) {
        struct Curve c = make_curve(type, {});
        EXPECT_STREQ(CURVE_GetName(buf, &c), "Unknown") << type;
    }
}

TEST_F(CurveNames, ExpoShowsItsPositiveSideInTheCallersBuffer) {
    const struct {
        int p0;
        const char *name;
    } cases[] = {
        {0, "EXPO 0"}, {7, "EXPO 7"}, {100, "EXPO 100"}, {-45, "EXPO -45"}, {-128, "EXPO -128"}};
    for (const auto &e : cases) {
        char buf[16] = "";
        // The second weight is set to 99 so that a name showing the wrong side would be noticed.
        struct Curve c = make_curve(CURVE_EXPO, {e.p0, 99});
        // Compares pointers, not text: for expo the returned name is the caller's buffer, so it
        // lasts only as long as that buffer and changes with its next use.
        EXPECT_EQ(CURVE_GetName(buf, &c), buf);
        EXPECT_STREQ(buf, e.name);
    }
    // Other types leave the buffer alone.
    char buf[16] = "untouched";
    struct Curve c = make_curve(CURVE_DEADBAND, {5, 5});
    EXPECT_STREQ(CURVE_GetName(buf, &c), "Deadband");
    // The returned text is not in buf for the other types, so callers must use the return value
    // and not the buffer.
    EXPECT_STREQ(buf, "untouched");
}

TEST_F(CurveNames, TranslatedExceptTheComparisons) {
    sim::MakeFileSystem();
    ASSERT_TRUE(FS_Mount(NULL, NULL));
    // A line starting with a colon holds the English text and the line after it the translation.
    // The entries for the two comparisons are there to show that they are ignored.
    sim::WriteFile("language/lang.test", ":1-to-1\nUn pour un\n"
                                         ":> 0\nPlus que zero\n"
                                         ":< 0\nMoins que zero\n"
                                         ":EXPO %d\nExpo. %d\n"
                                         ":13 Point\n13 points\n"
                                         ":Unknown\nInconnu\n");
    // Language 1 is the file just written; it has to exist on the mounted file system before this
    // call.
    CONFIG_ReadLang(1);
    char buf[16];
    // CURVE_FIXED has no entry in the file and must fall back to its English name.
    const struct {
        unsigned type;
        int p0;
        const char *name;
    } cases[] = {
        {CURVE_NONE, 0, "Un pour un"},
        {CURVE_GT_ZERO, 0, "> 0"},
        {CURVE_LT_ZERO, 0, "< 0"},
        {CURVE_EXPO, -12, "Expo. -12"},
        {CURVE_13POINT, 0, "13 points"},
        {CURVE_FIXED, 0, "Fixed"},
        {15, 0, "Inconnu"},
    };
    for (const auto &e : cases) {
        struct Curve c = make_curve(e.type, {e.p0});
        EXPECT_STREQ(CURVE_GetName(buf, &c), e.name) << e.type;
    }
}

} // namespace

namespace {

// The translated text serves as the format for a number, so it has to take exactly one %d. A %s
// would treat the 7 as a pointer, and a second %d would read an argument that was not passed.
// Anything else falls back to the English format; the last case shows that a matching translation
// is still accepted.
TEST_F(CurveNames, TranslationCannotChangeTheExpoFormatting) {
    sim::MakeFileSystem();
    ASSERT_TRUE(FS_Mount(NULL, NULL));
    const struct {
        const char *translation;
        const char *shown;
    } cases[] = {
        {"Expo %s", "EXPO 7"}, {"Expo %d %d", "EXPO 7"}, {"Expo", "EXPO 7"},
        {"Exp %x", "EXPO 7"},  {"Exp. %d", "Exp. 7"},
    };
    for (const auto &c : cases) {
        // Each case replaces the same file, so it must be read again before the name is requested.
        sim::WriteFile("language/lang.test", std::string(":EXPO %d\n") + c.translation + "\n");
        CONFIG_ReadLang(1);
        char buf[32];
        struct Curve curve = make_curve(CURVE_EXPO, {7});
        EXPECT_STREQ(CURVE_GetName(buf, &curve), c.shown) << c.translation;
    }
    CONFIG_ReadLang(0);
}

} // namespace
