#include "app/curvesmoothing.h"

QVector<double> smoothCurve(const QVector<double> &x)
{
    static const double weights[5] = {-3, 12, 17, 12, -3};
    const int n = x.size();
    QVector<double> y(n, 0.0);
    const double *in = x.constData();
    double *out = y.data();
    for (int j = 0; j < n; ++j) {
        double sum = 0;
        for (int k = -2; k <= 2; ++k) {
            const int i = j + k;
            if (i >= 0 && i < n)
                sum += weights[k + 2] * in[i];
        }
        out[j] = sum / 35;
    }
    return y;
}
