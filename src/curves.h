#ifndef CURVES_H
#define CURVES_H

// Response curves: the output of a curve for an input on the ±10000 scale, the display name of
// a curve type, and how many parameters a type uses.

#include "mixer.h"

s32 CURVE_Evaluate(s32 xval, struct Curve *curve);

// The same result, with what depends only on the curve's points kept in cache between calls
// (one cache per curve that is evaluated again and again; a changed curve is noticed). A NULL
// cache keeps nothing.
struct CurveCache {
    struct Curve curve; // the curve the slopes belong to
    s32 tangent[MAX_POINTS];
};
s32 CURVE_EvaluateCached(s32 xval, struct Curve *curve, struct CurveCache *cache);
// The expo name is written into str, which is returned; the other names are constant texts.
const char *CURVE_GetName(char *str, struct Curve *curve);
unsigned CURVE_NumPoints(struct Curve *curve);

#endif
