#pragma once

// Arithmetic shared by the equaliser's network models: how a normalised control setting is held (clamped,
// tapered, read as a selector position) and the polynomials in s from which a model assembles its transfer
// function. Settings are single precision on purpose: the element values follow from float arithmetic exactly
// as the stored settings give them.

#include <climits>
#include <cmath>

namespace NetworkSettings {

// Limits a stored setting to 0.005..0.995: the minimum with the upper limit first, then the maximum with the
// lower one, so that a NaN ends at 0.995.
inline float clamp(float value)
{
    return std::fmax(std::fmin(value, 0.995f), 0.005f);
}

// The position of a selector with n positions set to value: trunc(n * value), the product in single precision,
// with a result above n - 1 reduced by one (so 1.0 is the last position). A value whose product is not a number
// or lies beyond the int range has no position and gives INT_MIN, which differs from every real position.
inline int selectorPosition(float value, int n)
{
    const float product = static_cast<float>(n) * value;
    if (!(product > -2147483648.0f && product < 2147483648.0f))
        return INT_MIN;
    const int k = static_cast<int>(product);
    return k > n - 1 ? k - 1 : k;
}

// The rising taper 5.5 v / (4.5 v + 1), in single precision.
inline float risingTaper(float v)
{
    return 5.5f * v / (4.5f * v + 1.0f);
}

// Its inverse, v / (5.5 - 4.5 v), in single precision with the denominator formed as -4.5 v + 5.5.
inline float fallingTaper(float v)
{
    return v / (-4.5f * v + 5.5f);
}

} // namespace NetworkSettings

// A polynomial in s of degree at most 6 with double coefficients in ascending powers (element k multiplies
// s^k); enough for every branch impedance and transfer function of the three networks. Products beyond
// degree 6 are a programming error in a model and are caught by the model's tests.
class SPolynomial
{
public:
    static constexpr int kMaxDegree = 6;

    SPolynomial(double c0 = 0.0, double c1 = 0.0, double c2 = 0.0) : c{c0, c1, c2, 0.0, 0.0, 0.0, 0.0} {}

    double operator[](int k) const { return c[k]; }

    friend SPolynomial operator+(const SPolynomial& a, const SPolynomial& b)
    {
        SPolynomial r;
        for (int k = 0; k <= kMaxDegree; ++k)
            r.c[k] = a.c[k] + b.c[k];
        return r;
    }
    friend SPolynomial operator*(const SPolynomial& a, const SPolynomial& b)
    {
        SPolynomial r;
        for (int i = 0; i <= kMaxDegree; ++i)
        {
            if (a.c[i] == 0.0)
                continue;
            for (int j = 0; i + j <= kMaxDegree; ++j)
                r.c[i + j] += a.c[i] * b.c[j];
        }
        return r;
    }
    friend SPolynomial operator*(const SPolynomial& a, double k)
    {
        SPolynomial r;
        for (int i = 0; i <= kMaxDegree; ++i)
            r.c[i] = a.c[i] * k;
        return r;
    }
    friend SPolynomial operator*(double k, const SPolynomial& a) { return a * k; }

    // Writes coefficients 0..order into out.
    void copyTo(double* out, int order) const
    {
        for (int k = 0; k <= order; ++k)
            out[k] = c[k];
    }

private:
    double c[kMaxDegree + 1];
};
