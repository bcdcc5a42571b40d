#pragma once
// One sine fitted to a window of samples (amplitude, frequency, phase and offset, by least
// squares), and what is left over as error: the measure of a resampler's distortion and pitch.
#include <cstddef>
#include <span>

namespace ob::tools {

struct SineFit {
    double frequency = 0; // cycles per sample
    double amplitude = 0;
    double phase = 0; // radians, at the window's middle
    double offset = 0;
    double errorPower = 0; // mean square of the samples minus the fitted sine
    // Signal power (amplitude^2 / 2) over the error power, in dB; 200 when there is no error.
    double SignalToErrorDb() const;
};

// Fits x[n] ~ A sin(2 pi f (n - mid) + phase) + offset, searching f within +-searchShare of
// guess (cycles per sample) first on a grid, then refining it.
SineFit FitSine(std::span<const double> x, double guess, double searchShare = 0.03);

// The pitch of `measured` against `expected` in cents (1200 log2 of their ratio).
double Cents(double measured, double expected);

} // namespace ob::tools
