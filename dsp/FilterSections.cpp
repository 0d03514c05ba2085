/*
 * Owns and prints filter transfer functions and runs the cascade sections built from them.
 * TFilterCoefficients holds four zero-filled coefficient arrays and formats them as two-line
 * fractions through the text helpers; TBaseFilter adds the past-value histories that process reads
 * and shifts. A section is used by filling analogDen and analogNum, calling transformToDigital to
 * write the digital arrays, then processing samples. getMaxGain reads only the analogue arrays and
 * getMagnitudeResponse only the digital ones.
 */
#include "dsp/FilterSections.h"

#include "dsp/Polynomial.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Value-initialised, so every entry starts at 0.0; a negative count yields an empty array rather
// than a throwing allocation.
double* zeroedArray(int n)
{
    return new double[n > 0 ? n : 0]();
}

// The %f format gives six decimals, so 0.5 prints as 0.500000.
String numberText(double value)
{
    return String(CharPointer<EncodingUTF8>::fromDouble(value, "%f"));
}

String repeated(const char* piece, long count)
{
    String result("");
    for (long i = 0; i < count; ++i)
        result = result + piece;
    return result;
}

// "c0 + c1<var>1 + c2<var>2 ..." with every term printed, zeros included. power(i) gives the text after the
// number of term i.
template <class PowerText>
String polynomialLine(const double* coefficients, int order, PowerText power)
{
    String line("");
    for (int i = 0; i <= order; ++i)
    {
        line = line + numberText(coefficients[i]) + power(i);
        // No separator follows the last term, so order 1 with {0.5, 0.25} and z powers reads
        // 0.500000 + 0.250000*z^-1.
        if (i < order)
            line = line + " + ";
    }
    return line;
}

String indexText(int i)
{
    return String(CharPointer<EncodingUTF8>::fromInteger(i, "%i"));
}

// The two-line fraction: numerator over a bar (with an optional suffix) over denominator.
String fractionText(const char* header, const String& numerator, const String& denominator, const String& barSuffix)
{
    const String headerText(header);
    // The indent is as long as the header, so numerator and denominator start in the column where
    // the bar starts after the header.
    const String indent = repeated(" ", headerText.length);
    const long barLength = numerator.length > denominator.length ? numerator.length : denominator.length;
    return String("\n") + indent + numerator + "\n" + headerText + repeated("-", barLength) + barSuffix + "\n" +
           indent + denominator + "\n";
}

} // namespace

// ---- TFilterCoefficients --------------------------------------------------------------------------------

template <typename T>
TFilterCoefficients<T>::TFilterCoefficients(int filterOrder)
    : order(filterOrder),
      analogDen(zeroedArray(filterOrder + 1)),
      analogNum(zeroedArray(filterOrder + 1)),
      digitalDen(zeroedArray(filterOrder + 1)),
      digitalNum(zeroedArray(filterOrder + 1))
{
}

template <typename T>
TFilterCoefficients<T>::~TFilterCoefficients()
{
    delete[] analogDen;
    delete[] analogNum;
    delete[] digitalDen;
    delete[] digitalNum;
}

template <typename T>
void TFilterCoefficients<T>::clearCoefficients()
{
    for (int i = 0; i <= order; ++i)
        analogDen[i] = analogNum[i] = digitalDen[i] = digitalNum[i] = 0.0;
}

template <typename T>
String TFilterCoefficients<T>::digitalTFToString()
{
    // Term 0 has no suffix and term i gets *z^-i, so order 2 prints c0 + c1*z^-1 + c2*z^-2.
    auto power = [](int i) { return i == 0 ? String("") : String("*z^-") + indexText(i); };
    return fractionText("Digital Filter TF = ", polynomialLine(digitalNum, order, power),
                        polynomialLine(digitalDen, order, power), String(""));
}

template <typename T>
String TFilterCoefficients<T>::analogTFToString()
{
    return analogTFToString(String(""));
}

template <typename T>
String TFilterCoefficients<T>::analogTFToString(const String& gainText)
{
    // Term 1 prints *s without an exponent; terms from 2 up print *s^i.
    auto power = [](int i) { return i == 0 ? String("") : (i == 1 ? String("*s") : String("*s^") + indexText(i)); };
    const String gain = gainText.length > 0 ? String(" Gain = ") + gainText : String("");
    return fractionText("Analog Filter TF = ", polynomialLine(analogNum, order, power),
                        polynomialLine(analogDen, order, power), gain);
}

// ---- DFI ------------------------------------------------------------------------------------------------

template <typename T>
DFI<T>::DFI(int filterOrder)
    : order(filterOrder), xHistory(zeroedArray(filterOrder + 1)), yHistory(zeroedArray(filterOrder + 1))
{
}

template <typename T>
DFI<T>::~DFI()
{
    delete[] xHistory;
    delete[] yHistory;
    xHistory = nullptr;
    yHistory = nullptr;
}

// ---- TBaseFilter ----------------------------------------------------------------------------------------

template <typename T>
TBaseFilter<T>::TBaseFilter(int filterOrder, int historyLength)
    : TFilterCoefficients<T>(filterOrder),
      xHistory(zeroedArray(historyLength + 1)),
      yHistory(zeroedArray(historyLength + 1)),
      memoryLength(historyLength)
{
}

template <typename T>
TBaseFilter<T>::~TBaseFilter()
{
    delete[] xHistory;
    delete[] yHistory;
}

template <typename T>
String TBaseFilter<T>::analogTFToString()
{
    // getMaxGain dispatches to the concrete section, whose bound is printed after the bar.
    return TFilterCoefficients<T>::analogTFToString(numberText(getMaxGain()));
}

template <typename T>
void TBaseFilter<T>::resetMemory()
{
    for (int i = 0; i <= memoryLength; ++i)
        xHistory[i] = yHistory[i] = 0.0;
}

template <typename T>
void TBaseFilter<T>::copyMemory(const TBaseFilter& other)
{
    // Copies as many entries as this section's memoryLength, so other must hold at least that
    // many; both section types below hold three.
    std::memcpy(xHistory, other.xHistory, sizeof(T) * (memoryLength + 1));
    std::memcpy(yHistory, other.yHistory, sizeof(T) * (memoryLength + 1));
}

template <typename T>
T TBaseFilter<T>::getMagnitudeResponse(bool, T)
{
    return 0.0;
}

template <typename T>
void TBaseFilter<T>::process(const T* in, T* out, int n)
{
    // Each output is written after its input is read, so in and out may be the same buffer.
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

template <typename T>
void TBaseFilter<T>::transformToDigital(float sampleRate)
{
    // bilinearTransform takes double arrays, so this compiles only for T = double, the one type
    // instantiated below.
    bilinearTransform(this->analogDen, this->analogNum, this->digitalDen, this->digitalNum, this->order, sampleRate);
}

// ---- Sections -------------------------------------------------------------------------------------------

template <typename T>
T TBilinearFilterExtended<T>::getMaxGain()
{
    // The largest magnitude of the ratios num[i] / den[i] (direct-current and high-frequency gain). A signed
    // bound would turn a negative ratio into a negative gain share, and its fractional power into NaN.
    T best = 0.0;
    // For analogue num {1, 0} over den {1, 1} the ratios are 1 and 0, so the bound is 1.
    for (int i = 0; i <= this->order; ++i)
    {
        const T r = std::fabs(this->analogNum[i] / this->analogDen[i]);
        if (best < r)
            best = r;
    }
    return best;
}

template <typename T>
T TBiquadraticFilter<T>::getMaxGain()
{
    const T* num = this->analogNum;
    // With only num[0] left there are no finite zeros and the bound is the DC gain num[0]/den[0],
    // keeping its sign.
    if (num[2] == 0.0 && num[1] == 0.0)
        return num[0] / this->analogDen[0];
    // A zero s^2 coefficient leaves a first-degree numerator with a single zero.
    const int zeroDegree = num[2] != 0.0 ? 2 : 1;
    // Roots of the two quadratics in local storage: a rebuild on the audio thread calls this.
    ComplexNumber zeros[2];
    ComplexNumber poles[2];
    double work[3];
    double pairs[4];
    findRootsInto(num, zeroDegree, zeros, work, pairs);
    findRootsInto(this->analogDen, 2, poles, work, pairs);
    // A zero-to-pole modulus ratio below 1 counts as 1, so each factor is at least 1.
    const T g1 = std::fmax(1.0, modulus(zeros[0]) / modulus(poles[0]));
    const T g2 = num[2] != 0.0 ? std::fmax(1.0, modulus(zeros[1]) / modulus(poles[1])) : 1.0;
    T g = g1 * g2;
    // order is 2 here, so this scales by num[2] when it is nonzero; a highpass num {0, 0, 1} has
    // both zeros at the origin and gives 1 * 1 * 1 = 1.
    if (num[this->order] != 0.0)
        g = g * num[2];
    return g;
}

template <typename T>
T TBiquadraticFilter<T>::getMagnitudeResponse(bool inDecibels, T omega)
{
    const T* b = this->digitalNum;
    const T* a = this->digitalDen;
    const T b0 = b[0] / a[0];
    const T b1 = b[1] / a[0];
    const T b2 = b[2] / a[0];
    const T a1 = a[1] / a[0];
    const T a2 = a[2] / a[0];
    const T s = std::sin(omega * 0.5);
    // phi = 4 sin^2(omega/2) runs from 0 at DC to 4 at Nyquist; both squared magnitudes below are
    // polynomials in it.
    const T phi = 4.0 * s * s;
    // At phi = 0 this is (b0+b1+b2)^2, the squared DC gain; at phi = 4 it reduces to (b0-b1+b2)^2,
    // the squared Nyquist gain.
    const T n = (b0 * b2 * phi - (4.0 * b0 * b2 + (b0 + b2) * b1)) * phi + (b0 + b1 + b2) * (b0 + b1 + b2);
    const T d = (a2 * phi - (4.0 * a2 + (1.0 + a2) * a1)) * phi + (1.0 + a1 + a2) * (1.0 + a1 + a2);
    // n and d are squared magnitudes, hence 10 log10; db * 0.05 below is db/20, back to a linear
    // ratio.
    const T db = 10.0 * std::log10(n) - 10.0 * std::log10(d);
    return inDecibels ? db : std::pow(10.0, db * 0.05);
}

// Explicit instantiations for double supply the member definitions the header only declares.
template class TFilterCoefficients<double>;
template class DFI<double>;
template class TBaseFilter<double>;
template class TBilinearFilterExtended<double>;
template class TBiquadraticFilter<double>;

// ---- Bilinear transform ---------------------------------------------------------------------------------

void bilinearTransform(const double* c, const double* d, double* a, double* b, int n, float sampleRate)
{
    // The sum is formed in float and widened afterwards, so K carries float rounding.
    const double k = static_cast<double>(sampleRate + sampleRate);
    // The expansion's work row: on the stack for the orders of sections and models (a rebuild on the audio
    // thread transforms every section), on the heap beyond.
    constexpr int kLocalTerms = 16;
    double localTerm[kLocalTerms];
    // Orders up to 15 fit the 16-entry stack array; higher orders allocate, released by the
    // unique_ptr.
    std::unique_ptr<double[]> heapTerm(n + 1 > kLocalTerms ? new double[n + 1] : nullptr);
    double* term = heapTerm ? heapTerm.get() : localTerm;
    for (int i = 0; i <= n; ++i)
        a[i] = b[i] = 0.0;
    double kPower = 1.0;
    for (int i = 0; i <= n; ++i)
    {
        // term = (1 - z^-1)^i (1 + z^-1)^(n-i), built up one factor at a time.
        for (int j = 0; j <= n; ++j)
            term[j] = 0.0;
        term[0] = 1.0;
        for (int f = 0; f < n; ++f)
        {
            // The first i factors are (1 - z^-1), the other n - i are (1 + z^-1).
            const double sign = f < i ? -1.0 : 1.0;
            // Descending j multiplies in place: term[j-1] still holds its old value when term[j]
            // reads it.
            for (int j = f + 1; j >= 1; --j)
                term[j] += sign * term[j - 1];
        }
        for (int j = 0; j <= n; ++j)
        {
            // Multiplying the fraction through by (1 + z^-1)^n turns c[i] s^i into c[i] K^i times
            // term; for n = 1 this gives a = {c0 + c1 K, c0 - c1 K}.
            a[j] += c[i] * kPower * term[j];
            b[j] += d[i] * kPower * term[j];
        }
        kPower *= k;
    }
    // a[0] is copied because the loop sets a[0] to 1 on its first pass while later entries must
    // divide by the old value.
    const double a0 = a[0];
    for (int j = 0; j <= n; ++j)
    {
        a[j] /= a0;
        b[j] /= a0;
    }
}
