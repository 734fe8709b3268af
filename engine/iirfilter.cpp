#include "engine/iirfilter.h"

#include "engine/vectors.h"

#include <iostream>
#include <vector>

IirFilter createIirFilter(const int &n)
{
    IirFilter f;
    f.order = n;
    f.a = createVector(n, 0);
    f.b = createVector(n, 0);
    return f;
}

IirFilterState createIirFilterState(const int &n)
{
    IirFilterState state;
    state.x = createVector(n, 0);
    state.y = createVector(n, 0);
    return state;
}

void applyFilter(const IirFilter &filter, QVector<double> &x)
{
    IirFilterState fresh = createIirFilterState(filter.order);
    applyFilter(filter, fresh, x);
}

void applyFilter(const IirFilter &filter, IirFilterState &state, QVector<double> &x)
{
    const int N = x.size();
    if (N == 0)
        return;
    const int K = filter.order;
    double *v = x.data();
    // There are no taps to run, so every output is 0.
    if (K <= 0) {
        for (int n = 0; n < N; ++n)
            v[n] = 0.0;
        return;
    }
    // A state sized for another order is replaced by zero state, as if the stream began here.
    if (state.x.size() != K || state.y.size() != K)
        state = createIirFilterState(K);
    // Coefficients the vectors do not hold are 0, so a short vector can
    // never be read past its end.
    std::vector<double> a(size_t(K), 0.0);
    std::vector<double> b(size_t(K), 0.0);
    for (int k = 0; k < K && k < filter.a.size(); ++k)
        a[size_t(k)] = filter.a[k];
    for (int k = 0; k < K && k < filter.b.size(); ++k)
        b[size_t(k)] = filter.b[k];

    if (K == 2) {
        // The frame buffer's filters: the same operations in the same order.
        const double b0 = b[0], b1 = b[1], a1 = a[1];
        // Only index 1 of each delay line matters at order 2; the locals carry it through the
        // block and are written back once at the end.
        double x1 = state.x[1], y1 = state.y[1];
        for (int n = 0; n < N; ++n) {
            const double x0 = v[n];
            double y0 = b0 * x0;
            y0 = y0 + b1 * x1;
            y0 = y0 - a1 * y1;
            v[n] = y0;
            x1 = x0;
            y1 = y0;
        }
        state.x[1] = x1;
        state.y[1] = y1;
        return;
    }

    // Delay lines of the filter's own length, whatever the input's.
    double *xh = state.x.data();
    double *yh = state.y.data();
    // xh[0] and yh[0] hold the current input and output; the shift after each output makes index k
    // hold the value k samples back.
    for (int n = 0; n < N; ++n) {
        xh[0] = v[n];
        yh[0] = b[0] * xh[0];
        for (int k = 1; k < K; ++k) {
            yh[0] = yh[0] + b[size_t(k)] * xh[k];
            yh[0] = yh[0] - a[size_t(k)] * yh[k];
        }
        v[n] = yh[0];
        for (int k = K - 1; k >= 1; --k) {
            xh[k] = xh[k - 1];
            yh[k] = yh[k - 1];
        }
    }
}

void setFeedbackCoefficients(IirFilter &filter, const QVector<double> &v)
{
    // order is left unchanged, so in applyFilter entries beyond it are ignored and missing ones
    // count as 0.
    filter.a = v;
}

void setFeedforwardCoefficients(IirFilter &filter, const QVector<double> &v)
{
    filter.b = v;
}

void printFilter(const IirFilter &filter, std::ostream &os)
{
    for (int i = 0; i < filter.order; ++i) {
        // QVector::value gives 0 for an index the vector does not hold.
        os << "a[" << i << "] = " << filter.a.value(i) << "\t"
           << "b[" << i << "] = " << filter.b.value(i) << std::endl;
    }
}

void printFilter(const IirFilter &filter)
{
    printFilter(filter, std::cout);
}
