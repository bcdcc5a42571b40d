#include "stream/sinc_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define OB_SINC_SSE 1
#endif

namespace ob {
namespace {

static_assert(kSincTaps % 4 == 0, "the dot product takes four taps at a time");

// Zeroth-order modified Bessel function of the first kind, by its series.
double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 64 && term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

// The table in static storage, built once on first use (a thread-safe local static): the
// streaming thread never allocates it.
struct SincTable {
    // taps[p][j] for phases 0..kSincPhases, slopes[p][j] = taps[p+1][j] - taps[p][j].
    float taps[kSincPhases + 1][kSincTaps];
    float slopes[kSincPhases][kSincTaps];

    SincTable() {
        const double half = kSincTaps / 2.0;
        const double i0Beta = BesselI0(kSincKaiserBeta);
        for (uint32_t p = 0; p <= kSincPhases; ++p) {
            const double f = static_cast<double>(p) / kSincPhases;
            double row[kSincTaps];
            double sum = 0;
            for (uint32_t j = 0; j < kSincTaps; ++j) {
                const double tau = static_cast<double>(j) - (half - 1.0) - f;
                const double x = 2.0 * kSincCutoff * tau;
                const double sinc =
                    x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
                const double edge = tau / half;
                const double window =
                    edge * edge >= 1.0
                        ? 0.0
                        : BesselI0(kSincKaiserBeta * std::sqrt(1.0 - edge * edge)) / i0Beta;
                row[j] = 2.0 * kSincCutoff * sinc * window;
                sum += row[j];
            }
            // Every phase passes a constant unchanged, so phases do not differ in gain at low
            // frequencies.
            for (uint32_t j = 0; j < kSincTaps; ++j) {
                taps[p][j] = static_cast<float>(row[j] / sum);
            }
        }
        for (uint32_t p = 0; p < kSincPhases; ++p) {
            for (uint32_t j = 0; j < kSincTaps; ++j) {
                slopes[p][j] = taps[p + 1][j] - taps[p][j];
            }
        }
    }
};

const SincTable& Table() {
    static const SincTable table;
    return table;
}

// Rounds to the nearest sample, halves away from zero, saturating. Plain arithmetic: the
// run-time library's rounding functions are calls, twice per frame.
int16_t ToSample(float v) {
    const float c = std::clamp(v, -32768.0f, 32767.0f);
    return static_cast<int16_t>(static_cast<int32_t>(c + (c >= 0 ? 0.5f : -0.5f)));
}

// Both channels' sums over the taps, with the coefficients between two phases.
void Dot(const float* taps, const float* slopes, float a, const float* left, const float* right,
         float& outLeft, float& outRight) {
#if defined(OB_SINC_SSE)
    const __m128 va = _mm_set1_ps(a);
    __m128 sl = _mm_setzero_ps();
    __m128 sr = _mm_setzero_ps();
    for (uint32_t j = 0; j < kSincTaps; j += 4) {
        const __m128 c =
            _mm_add_ps(_mm_loadu_ps(taps + j), _mm_mul_ps(va, _mm_loadu_ps(slopes + j)));
        sl = _mm_add_ps(sl, _mm_mul_ps(c, _mm_loadu_ps(left + j)));
        sr = _mm_add_ps(sr, _mm_mul_ps(c, _mm_loadu_ps(right + j)));
    }
    float l[4];
    float r[4];
    _mm_storeu_ps(l, sl);
    _mm_storeu_ps(r, sr);
    outLeft = (l[0] + l[1]) + (l[2] + l[3]);
    outRight = (r[0] + r[1]) + (r[2] + r[3]);
#else
    float sl[4] = {};
    float sr[4] = {};
    for (uint32_t j = 0; j < kSincTaps; j += 4) {
        for (uint32_t m = 0; m < 4; ++m) {
            const float c = taps[j + m] + a * slopes[j + m];
            sl[m] += c * left[j + m];
            sr[m] += c * right[j + m];
        }
    }
    outLeft = (sl[0] + sl[1]) + (sl[2] + sl[3]);
    outRight = (sr[0] + sr[1]) + (sr[2] + sr[3]);
#endif
}

} // namespace

float SincTap(uint32_t phase, uint32_t tap) {
    return Table().taps[std::min(phase, kSincPhases)][std::min(tap, kSincTaps - 1)];
}

bool SincResampler::Prepare(uint32_t maxOutFrames, double maxDeviation) {
    (void)Table();
    // The first call after a reset also fills the lookahead.
    const auto maxAppend =
        static_cast<uint32_t>(std::ceil(static_cast<double>(maxOutFrames) * (1.0 + maxDeviation))) +
        kSincTaps + 2;
    const uint32_t capacity = kSincTaps + maxAppend + 2;
    if (capacity_ >= capacity && maxDeviation_ >= maxDeviation) {
        maxOut_ = std::max(maxOut_, maxOutFrames);
        return true;
    }
    left_.reset(new (std::nothrow) float[capacity]);
    right_.reset(new (std::nothrow) float[capacity]);
    staging_.reset(new (std::nothrow) uint8_t[size_t{maxAppend} * kInterpolatedFrameBytes]);
    if (!left_ || !right_ || !staging_) {
        left_.reset();
        right_.reset();
        staging_.reset();
        capacity_ = maxOut_ = maxAppend_ = 0;
        return false;
    }
    capacity_ = capacity;
    maxOut_ = maxOutFrames;
    maxAppend_ = maxAppend;
    maxDeviation_ = maxDeviation;
    Reset();
    return true;
}

void SincResampler::Reset() {
    // Half a filter of silence behind the first frame to come, which the first output frame
    // then lies on.
    have_ = kSincTaps / 2 - 1;
    pos_ = static_cast<double>(have_);
    if (left_) {
        std::fill(left_.get(), left_.get() + have_, 0.0f);
        std::fill(right_.get(), right_.get() + have_, 0.0f);
    }
}

double SincResampler::Advance(uint32_t n, uint32_t outFrames, double from, double to) {
    // Output frame m advances by from + (to - from) * (m + 1/2) / outFrames: the glide's ratios
    // sum in closed form, so every position is exact whatever the buffer's length.
    if (outFrames == 0) {
        return 0;
    }
    const double dn = n;
    return dn * from + (to - from) * dn * dn / (2.0 * outFrames);
}

uint32_t SincResampler::FramesNeeded(uint32_t outFrames, double from, double to) const {
    if (outFrames == 0) {
        return 0;
    }
    const double last = pos_ + Advance(outFrames - 1, outFrames, from, to);
    const double end = std::floor(last) + kSincTaps / 2 + 1;
    return end > have_ ? static_cast<uint32_t>(end - have_) : 0;
}

double SincResampler::FramesAhead() const {
    return static_cast<double>(have_) - pos_;
}

void SincResampler::Append(const RingView& ring, uint32_t readPos, uint32_t frames) {
    uint8_t* bytes = staging_.get();
    RingCopy(ring, readPos, frames * kInterpolatedFrameBytes, bytes);
    float* left = left_.get() + have_;
    float* right = right_.get() + have_;
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t s[2];
        std::memcpy(s, bytes + size_t{i} * kInterpolatedFrameBytes, sizeof s);
        left[i] = s[0];
        right[i] = s[1];
    }
    have_ += frames;
}

uint32_t SincResampler::Render(const RingView& ring, uint32_t readPos, uint8_t* out,
                               uint32_t outFrames, double from, double to) {
    // A little beyond the deviation for the rounding of 1 - deviation itself.
    const double bound = maxDeviation_ + 1e-9;
    const bool usable = Prepared() && outFrames <= maxOut_ && ring.data != nullptr &&
                        ring.size > 0 && std::abs(from - 1.0) <= bound &&
                        std::abs(to - 1.0) <= bound;
    if (!usable) {
        std::memset(out, 0, size_t{outFrames} * kInterpolatedFrameBytes);
        return 0;
    }
    const uint32_t needed = FramesNeeded(outFrames, from, to);
    if (needed > maxAppend_ || have_ + needed > capacity_) {
        // Cannot happen within the prepared bounds; never write past the history.
        std::memset(out, 0, size_t{outFrames} * kInterpolatedFrameBytes);
        Reset();
        return 0;
    }
    Append(ring, readPos, needed);

    const SincTable& table = Table();
    for (uint32_t i = 0; i < outFrames; ++i) {
        const double t = pos_ + Advance(i, outFrames, from, to);
        // Positions are never negative: truncation is the floor.
        const auto k = static_cast<double>(static_cast<int64_t>(t));
        const double phase = (t - k) * kSincPhases;
        const auto p = std::min(static_cast<uint32_t>(phase), kSincPhases - 1);
        const auto a = static_cast<float>(phase - p);
        const auto base = static_cast<size_t>(k) + 1 - kSincTaps / 2;
        float l = 0;
        float r = 0;
        Dot(table.taps[p], table.slopes[p], a, left_.get() + base, right_.get() + base, l, r);
        const int16_t s[2] = {ToSample(l), ToSample(r)};
        std::memcpy(out + size_t{i} * kInterpolatedFrameBytes, s, sizeof s);
    }

    // Keep the frames the next output still reaches back to; move them to the front.
    pos_ += Advance(outFrames, outFrames, from, to);
    const double keepFrom = std::floor(pos_) + 1 - kSincTaps / 2;
    const auto drop = static_cast<uint32_t>(std::clamp(keepFrom, 0.0, static_cast<double>(have_)));
    std::memmove(left_.get(), left_.get() + drop, (have_ - drop) * sizeof(float));
    std::memmove(right_.get(), right_.get() + drop, (have_ - drop) * sizeof(float));
    have_ -= drop;
    pos_ -= drop;
    return needed;
}

} // namespace ob
