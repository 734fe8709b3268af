#include "engine/counts.h"

#include <climits>
#include <cmath>

namespace {

// Cuts hi + lo (hi the rounded value, lo its exact error) to an int. If hi
// is not a whole number no integer lies between hi and the exact value, so
// only a whole hi needs the error's sign.
int truncExact(double hi, double lo)
{
    if (!std::isfinite(hi) || !std::isfinite(lo))
        return 0;
    double t = std::trunc(hi);
    if (t == hi) {
        if (hi > 0 && lo < 0)
            t -= 1;
        else if (hi < 0 && lo > 0)
            t += 1;
        else if (hi == 0 && lo < 0)
            t = 0; // -0.000... truncates to 0
    }
    if (t >= double(INT_MAX))
        return INT_MAX;
    if (t <= double(INT_MIN))
        return INT_MIN;
    return int(t);
}

} // namespace

int exactProductCount(const int &rate, const double &time)
{
    const double r = double(rate);
    const double hi = r * time;
    const double lo = std::fma(r, time, -hi); // exact rounding error of the product
    return truncExact(hi, lo);
}

int exactQuotientCount(const double &num, const double &den)
{
    if (!(den > 0) || !std::isfinite(num) || !std::isfinite(den))
        return 0;
    const double q = num / den;
    // num - q * den exactly; its sign says on which side the true quotient lies.
    const double rem = std::fma(-q, den, num);
    return truncExact(q, rem);
}
