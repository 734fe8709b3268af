/*
 * Wraps an FFTW real transform of size n. createFftTransform allocates an input, an output and an
 * n/2 + 1 bin complex spectrum with fftw_malloc. It plans a forward transform (input to spectrum)
 * and a backward one (spectrum to output) over those buffers. fftForward zero-pads its input and
 * runs the forward plan, and fftRealPart and fftMagnitude read the resulting spectrum. The
 * transform owns its buffers and plans: moves hand them over, and release destroys them and zeroes
 * the sizes.
 */
#include "engine/fft.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Checks each plan before destroying it, so a transform whose planning failed part way can still
// be released.
void release(FftTransform &fft)
{
    if (fft.forwardPlan)
        fftw_destroy_plan(fft.forwardPlan);
    if (fft.backwardPlan)
        fftw_destroy_plan(fft.backwardPlan);
    fftw_free(fft.input);
    fftw_free(fft.output);
    fftw_free(fft.spectrum);
    fft.forwardPlan = nullptr;
    fft.backwardPlan = nullptr;
    fft.input = nullptr;
    fft.output = nullptr;
    fft.spectrum = nullptr;
    fft.size = 0;
    fft.bins = 0;
}

// Leaves from with null pointers and zero sizes, so its later release destroys no plan.
void steal(FftTransform &to, FftTransform &from)
{
    to.size = std::exchange(from.size, 0);
    to.bins = std::exchange(from.bins, 0);
    to.input = std::exchange(from.input, nullptr);
    to.output = std::exchange(from.output, nullptr);
    to.spectrum = std::exchange(from.spectrum, nullptr);
    to.forwardPlan = std::exchange(from.forwardPlan, nullptr);
    to.backwardPlan = std::exchange(from.backwardPlan, nullptr);
}

} // namespace

FftTransform::FftTransform(FftTransform &&other) noexcept
{
    steal(*this, other);
}

FftTransform &FftTransform::operator=(FftTransform &&other) noexcept
{
    // Without the self check, release would destroy the buffers and plans before steal could take
    // them back.
    if (this != &other) {
        release(*this);
        steal(*this, other);
    }
    return *this;
}

FftTransform::~FftTransform()
{
    release(*this);
}

FftTransform createFftTransform(const int &n, const int &bins)
{
    Q_UNUSED(bins);
    FftTransform fft;
    if (n <= 0)
        return fft;
    // For example, n = 512 gives 257 bins and n = 4800 gives 2401.
    const int b = n / 2 + 1;
    double *in = static_cast<double *>(fftw_malloc(sizeof(double) * size_t(n)));
    double *out = static_cast<double *>(fftw_malloc(sizeof(double) * size_t(n)));
    auto *spectrumBuffer = static_cast<fftw_complex *>(fftw_malloc(sizeof(fftw_complex) * size_t(b)));
    // If any allocation fails, the others are freed and the returned transform keeps size 0.
    if (!in || !out || !spectrumBuffer) {
        fftw_free(in);
        fftw_free(out);
        fftw_free(spectrumBuffer);
        return fft;
    }
    std::memset(in, 0, sizeof(double) * size_t(n));
    std::memset(out, 0, sizeof(double) * size_t(n));
    std::memset(spectrumBuffer, 0, sizeof(fftw_complex) * size_t(b));
    fft.size = n;
    fft.bins = b;
    fft.input = in;
    fft.output = out;
    fft.spectrum = spectrumBuffer;
    // FFTW_ESTIMATE leaves the arrays' contents alone while planning.
    fft.forwardPlan = fftw_plan_dft_r2c_1d(n, in, spectrumBuffer, FFTW_ESTIMATE);
    fft.backwardPlan = fftw_plan_dft_c2r_1d(n, spectrumBuffer, out, FFTW_ESTIMATE);
    // If either plan fails, both buffers and any plan are released, leaving size and bins at 0.
    if (!fft.forwardPlan || !fft.backwardPlan)
        release(fft);
    return fft;
}

bool fftForward(FftTransform &fft, const QVector<double> &in)
{
    // An input longer than the planned size is refused with false rather than cut.
    if (!fft.isValid() || in.size() > fft.size)
        return false;
    const int n = in.size();
    if (n > 0)
        std::memcpy(fft.input, in.constData(), sizeof(double) * size_t(n));
    // Earlier, longer inputs must not leak into this transform.
    std::memset(fft.input + n, 0, sizeof(double) * size_t(fft.size - n));
    fftw_execute(fft.forwardPlan);
    return true;
}

void fftRealPart(FftTransform &fft, const QVector<double> &in, QVector<double> &out)
{
    // out must already hold exactly fft.bins values; otherwise it is left untouched.
    if (out.size() != fft.bins || !fftForward(fft, in))
        return;
    double *o = out.data();
    for (int k = 0; k < fft.bins; ++k)
        o[k] = fft.spectrum[k][0];
}

void fftMagnitude(FftTransform &fft, const QVector<double> &in, QVector<double> &out)
{
    if (out.size() != fft.bins || !fftForward(fft, in))
        return;
    double *o = out.data();
    for (int k = 0; k < fft.bins; ++k) {
        const double re = fft.spectrum[k][0];
        const double im = fft.spectrum[k][1];
        // The magnitude of each bin, so re 3 and im 4 give 5.
        o[k] = std::sqrt(re * re + im * im);
    }
}

void destroyFftTransform(FftTransform &fft)
{
    release(fft);
}
