#include "tools/common/sine_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ob::tools {
namespace {

constexpr int kUnknowns = 4;

// Solves the normal equations m * v = rhs (4 x 4 at most, n used) by elimination with partial
// pivoting. False when singular.
bool Solve(double (&m)[kUnknowns][kUnknowns], double (&rhs)[kUnknowns], int n) {
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int row = col + 1; row < n; ++row) {
            if (std::abs(m[row][col]) > std::abs(m[pivot][col])) {
                pivot = row;
            }
        }
        if (std::abs(m[pivot][col]) < 1e-300) {
            return false;
        }
        std::swap(m[col], m[pivot]);
        std::swap(rhs[col], rhs[pivot]);
        for (int row = 0; row < n; ++row) {
            if (row == col) {
                continue;
            }
            const double k = m[row][col] / m[col][col];
            for (int c = col; c < n; ++c) {
                m[row][c] -= k * m[col][c];
            }
            rhs[row] -= k * rhs[col];
        }
    }
    for (int i = 0; i < n; ++i) {
        rhs[i] /= m[i][i];
    }
    return true;
}

struct Linear {
    double a = 0; // cosine weight
    double b = 0; // sine weight
    double c = 0;
    double dw = 0;
    double error = 0;
};

// Least squares of a cos(w t) + b sin(w t) + c (+ dw * t * d/dw when withFrequency, with the
// previous a and b) over t = n - mid; the error is the mean square residual of the sine alone.
Linear Fit(std::span<const double> x, double w, bool withFrequency, double a0, double b0) {
    const int n = withFrequency ? 4 : 3;
    double m[kUnknowns][kUnknowns] = {};
    double rhs[kUnknowns] = {};
    const double mid = (static_cast<double>(x.size()) - 1) / 2;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) - mid;
        const double co = std::cos(w * t);
        const double si = std::sin(w * t);
        const double col[kUnknowns] = {co, si, 1.0, t * (-a0 * si + b0 * co)};
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                m[r][c] += col[r] * col[c];
            }
            rhs[r] += col[r] * x[i];
        }
    }
    Linear l;
    if (!Solve(m, rhs, n)) {
        l.error = 1e300;
        return l;
    }
    l.a = rhs[0];
    l.b = rhs[1];
    l.c = rhs[2];
    l.dw = withFrequency ? rhs[3] : 0;
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) - mid;
        const double e = x[i] - (l.a * std::cos(w * t) + l.b * std::sin(w * t) + l.c);
        sum += e * e;
    }
    l.error = sum / static_cast<double>(x.size());
    return l;
}

} // namespace

double SineFit::SignalToErrorDb() const {
    const double signal = amplitude * amplitude / 2;
    if (errorPower <= 0) {
        return 200;
    }
    return 10 * std::log10(signal / errorPower);
}

SineFit FitSine(std::span<const double> x, double guess, double searchShare) {
    SineFit fit;
    if (x.size() < 8 || guess <= 0) {
        return fit;
    }
    // A grid fine enough that the phase runs off by at most a quarter turn over the window.
    const double w0 = 2 * std::numbers::pi * guess;
    const double step = std::numbers::pi / 2 / static_cast<double>(x.size());
    const int half = static_cast<int>(std::ceil(w0 * searchShare / step));
    double bestW = w0;
    Linear best;
    best.error = 1e300;
    for (int k = -half; k <= half; ++k) {
        const double w = w0 + k * step;
        const Linear l = Fit(x, w, false, 0, 0);
        if (l.error < best.error) {
            best = l;
            bestW = w;
        }
    }
    double w = bestW;
    for (int iter = 0; iter < 12; ++iter) {
        const double dw = Fit(x, w, true, best.a, best.b).dw;
        const Linear next = Fit(x, w + dw, false, 0, 0);
        if (next.error > best.error) {
            break;
        }
        w += dw;
        best = next;
        if (std::abs(dw) < 1e-13) {
            break;
        }
    }
    fit.frequency = w / (2 * std::numbers::pi);
    fit.amplitude = std::hypot(best.a, best.b);
    // a cos + b sin = A sin(wt + phase) with A sin(phase) = a, A cos(phase) = b.
    fit.phase = std::atan2(best.a, best.b);
    fit.offset = best.c;
    fit.errorPower = best.error;
    return fit;
}

double Cents(double measured, double expected) {
    if (measured <= 0 || expected <= 0) {
        return 0;
    }
    return 1200 * std::log2(measured / expected);
}

} // namespace ob::tools
