#pragma once

#include <algorithm>
#include <atomic>

#include "src/filters/BilinearTransform.h"
#include "src/filters/FilterParameterSmoothing.h"
#include "src/filters/FilterProcessor.h"
#include "src/filters/TDFII.h"
#include "src/utils/MathUtils.h"

// Zorvat's passive networks between its tube stages. Each is driven by the stage in front of it,
// an ideal source S behind that stage's output impedance (sourceImpedance, ohms), and loaded by
// the input capacitance of the stage behind it (loadCapacitance, farads). Each holds the
// transfer function H(s) = V(out) / V(S) of its circuit as analogDen and analogNum (element k
// the coefficient of s^k) and its bilinear transform (K = 2 x sampleRate, no prewarping) as a
// and b, with a[0] = 1. The engine runs one sample through a network as
// tdfii.process(x, a, b); the gain networks take their smoothing step, smoothParameters(),
// right before. setSampleRate (inherited) recomputes the coefficients and clears the state: its
// caller makes sure no sample passes the network meanwhile. The gain networks' setSettings may
// run on the user-interface thread at any time (their targets are atomic).

// The step every network's updateCoefficients ends with: the bilinear transform of its analogue
// arrays into two local arrays, copied into a and b, so that a and b change only at the end.
template <int N>
inline void digitiseNetwork(const double* analogDen, const double* analogNum, double* a, double* b, double sampleRate)
{
    double digitalDen[N + 1];
    double digitalNum[N + 1];
    bilinearTransform(analogDen, analogNum, digitalDen, digitalNum, N, true, sampleRate);
    std::copy(digitalDen, digitalDen + N + 1, a);
    std::copy(digitalNum, digitalNum + N + 1, b);
}

// Plug-in input to the first stage (all channels): S-P source impedance, P-0 1 MOhm input
// resistor, P-G 68 kOhm grid stopper, G-0 the first stage's input capacitance. A low-pass.
class ZRVTInputFilter final : public FilterProcessor<1, TDFII, 0>
{
public:
    double sourceImpedance;
    double loadCapacitance;

    // Source impedance (ohms), load capacitance (farads), rate (Hz); computes the coefficients.
    ZRVTInputFilter(double sourceImpedance, double loadCapacitance, double sampleRate);
    ~ZRVTInputFilter() = default;

    void updateCoefficients() override;
};

// Tonestack recovery stage to the plug-in output (all channels): S-P source impedance, P-A
// 100 nF coupling capacitor, A-B 220 kOhm, B-0 10 kOhm (output B). A high-pass.
class ZRVTOutputFilter final : public FilterProcessor<1, TDFII, 0>
{
public:
    double sourceImpedance;

    // Source impedance (ohms), rate (Hz); computes the coefficients.
    ZRVTOutputFilter(double sourceImpedance, double sampleRate);
    ~ZRVTOutputFilter() = default;

    void updateCoefficients() override;
};

// Base of the three networks between the first stage and a channel's second stage, which hold
// the channel's gain pot and bright capacitor. settings[0] = g, the part of the 500 kOhm gain
// pot between its wiper and ground (0..1); settings[1] = k, the bright capacitor's share of its
// nominal value (0..1). Both glide towards the targets that setSettings gives: every
// int(sampleRate / 44100) samples (at least 1) they move 1 % of the way and the coefficients
// follow, until both are within 0.001 of their targets. T supplies the closed form
// T::analogCoefficients(Rs, Ci, g, k, analogDen, analogNum).
template <class T, int N>
class ZRVTGainBrightNetwork : public FilterProcessor<N, TDFII, 2>, public FilterParameterSmoothing<T>
{
public:
    double loadCapacitance;
    double sourceImpedance;

    // New targets from the host's normalised Gain and Bright values (user-interface thread):
    // g = gain / (5.5 - 4.5 gain), the gain first limited to 0..1 (NaN gives 0), and k = 1 for
    // bright >= 0.5, else 0 (NaN gives 0). Starts the glide unless both targets stay as they
    // were; the current settings and the coefficients move only in smoothParameters.
    void setSettings(double gain, double bright)
    {
        const double position = MathUtils::Clipping::clampNormalised(gain);
        const bool gainChanged = this->setTarget(0, MathUtils::Curves::logTaper(position, 5.5));
        const bool brightChanged = this->setTarget(1, bright >= 0.5 ? 1.0 : 0.0);
        if (gainChanged || brightChanged)
            this->smoothing.store(true, std::memory_order_release);
    }

    // The glide step, once per sample of the owning channel before the sample passes the
    // network (audio thread). Allocates nothing.
    void smoothParameters() { this->stepSmoothing(); }

    // Back to the state of a network just built at the current rate: settings 0.5 (and the
    // coefficients they give), memory cleared, sample count 0, and the glide started again
    // towards the current targets unless they are the settings themselves (no setSettings yet).
    // Audio thread. Allocates nothing.
    void restart()
    {
        bool atTargets = true;
        for (int j = 0; j < T::settingsCount; ++j)
        {
            this->settings[j] = 0.5;
            atTargets = atTargets && this->targets[j].load(std::memory_order_relaxed) == 0.5;
        }
        updateCoefficients();
        this->tdfii.resetMemory();
        this->counter = 0;
        // Only ever raised here: a setter that runs meanwhile raises it itself.
        if (!atTargets)
            this->smoothing.store(true, std::memory_order_release);
    }

    // H(s) from the current settings and the two stage values, then its bilinear transform.
    void updateCoefficients() override
    {
        T::analogCoefficients(sourceImpedance, loadCapacitance, this->settings[0], this->settings[1], this->analogDen,
                              this->analogNum);
        digitiseNetwork<N>(this->analogDen, this->analogNum, this->a, this->b, this->sampleRate);
    }

protected:
    // Settings and targets 0.5; computes the coefficients.
    ZRVTGainBrightNetwork(double sourceImpedance, double loadCapacitance, double sampleRate)
        : FilterProcessor<N, TDFII, 2>(sampleRate), FilterParameterSmoothing<T>(sampleRate),
          loadCapacitance(loadCapacitance), sourceImpedance(sourceImpedance)
    {
        updateCoefficients();
    }
    ~ZRVTGainBrightNetwork() = default;
};

// V1 to V2, Clean channel (order 3): S-P Rs, P-A 47 nF, A-0 485 kOhm, A-M 470 kOhm with the
// 470 pF x k bright capacitor across, M-T 470 kOhm, T-0 39 kOhm, T-W (1 - g) 500 kOhm, W-0
// g 500 kOhm and Ci (output W).
class ZRVTInterstage12Clean final : public ZRVTGainBrightNetwork<ZRVTInterstage12Clean, 3>
{
public:
    ZRVTInterstage12Clean(double sourceImpedance, double loadCapacitance, double sampleRate)
        : ZRVTGainBrightNetwork(sourceImpedance, loadCapacitance, sampleRate)
    {
    }
    ~ZRVTInterstage12Clean() = default;

    // H(s) of the network at source impedance Rs (ohms), load capacitance Ci (farads) and
    // settings g, k (generated code).
    static void analogCoefficients(double Rs, double Ci, double g, double k, double* analogDen, double* analogNum);
};

// V1 to V2, Rhythm channel (order 3): S-P Rs, P-A 47 nF, A-0 486539.62 Ohm, A-T 470 kOhm with
// the 470 pF x k bright capacitor across, T-W (1 - g) 500 kOhm, W-0 g 500 kOhm, 2.2 MOhm and
// Ci (output W).
class ZRVTInterstage12Rhythm final : public ZRVTGainBrightNetwork<ZRVTInterstage12Rhythm, 3>
{
public:
    ZRVTInterstage12Rhythm(double sourceImpedance, double loadCapacitance, double sampleRate)
        : ZRVTGainBrightNetwork(sourceImpedance, loadCapacitance, sampleRate)
    {
    }
    ~ZRVTInterstage12Rhythm() = default;

    // As ZRVTInterstage12Clean's (generated code).
    static void analogCoefficients(double Rs, double Ci, double g, double k, double* analogDen, double* analogNum);
};

// V1 to the Lead channel's V2 (order 4): S-P Rs, P-A 47 nF, A-0 486539.62 Ohm, A-T 470 kOhm
// with 2.2 nF across, T-W (1 - g) 500 kOhm with the 1 nF x k bright capacitor across, W-0
// g 500 kOhm, W-G 470 kOhm grid stopper, G-0 Ci (output G).
class ZRVTInterstage12Lead final : public ZRVTGainBrightNetwork<ZRVTInterstage12Lead, 4>
{
public:
    ZRVTInterstage12Lead(double sourceImpedance, double loadCapacitance, double sampleRate)
        : ZRVTGainBrightNetwork(sourceImpedance, loadCapacitance, sampleRate)
    {
    }
    ~ZRVTInterstage12Lead() = default;

    // As ZRVTInterstage12Clean's (generated code).
    static void analogCoefficients(double Rs, double Ci, double g, double k, double* analogDen, double* analogNum);
};

// Base of the four later networks, which have no controls. T supplies the closed form
// T::analogCoefficients(Rs, Ci, analogDen, analogNum).
template <class T, int N>
class ZRVTFixedNetwork : public FilterProcessor<N, TDFII, 0>
{
public:
    double loadCapacitance;
    double sourceImpedance;

    // H(s) from the two stage values, then its bilinear transform.
    void updateCoefficients() override
    {
        T::analogCoefficients(sourceImpedance, loadCapacitance, this->analogDen, this->analogNum);
        digitiseNetwork<N>(this->analogDen, this->analogNum, this->a, this->b, this->sampleRate);
    }

protected:
    // Computes the coefficients.
    ZRVTFixedNetwork(double sourceImpedance, double loadCapacitance, double sampleRate)
        : FilterProcessor<N, TDFII, 0>(sampleRate), loadCapacitance(loadCapacitance), sourceImpedance(sourceImpedance)
    {
        updateCoefficients();
    }
    ~ZRVTFixedNetwork() = default;
};

// V2 to the tonestack driver, Clean channel and Rhythm with Boost off (order 3): S-P Rs, P-A
// 22 nF, A-G 2.2 MOhm with 120 pF across, G-0 2.2 MOhm and 330 kOhm, G-H 220 kOhm, H-0 Ci
// (output H).
class ZRVTInterstage23Clean final : public ZRVTFixedNetwork<ZRVTInterstage23Clean, 3>
{
public:
    ZRVTInterstage23Clean(double sourceImpedance, double loadCapacitance, double sampleRate)
        : ZRVTFixedNetwork(sourceImpedance, loadCapacitance, sampleRate)
    {
    }
    ~ZRVTInterstage23Clean() = default;

    static void analogCoefficients(double Rs, double Ci, double* analogDen, double* analogNum);
};

// V2 to the tonestack driver, Rhythm with Boost on (order 3): the Clean network without its
// 330 kOhm shunt.
class ZRVTInterstage23Rhythm final : public ZRVTFixedNetwork<ZRVTInterstage23Rhythm, 3>
{
public:
    ZRVTInterstage23Rhythm(double sourceImpedance, double loadCapacitance, double sampleRate)
        : ZRVTFixedNetwork(sourceImpedance, loadCapacitance, sampleRate)
    {
    }
    ~ZRVTInterstage23Rhythm() = default;

    static void analogCoefficients(double Rs, double Ci, double* analogDen, double* analogNum);
};

// Lead V2 to Lead V3 (order 2): S-P Rs, P-A 22 nF, A-G 470 kOhm, G-0 1 MOhm and Ci (output G).
class ZRVTInterstage23Lead final : public ZRVTFixedNetwork<ZRVTInterstage23Lead, 2>
{
public:
    ZRVTInterstage23Lead(double sourceImpedance, double loadCapacitance, double sampleRate)
        : ZRVTFixedNetwork(sourceImpedance, loadCapacitance, sampleRate)
    {
    }
    ~ZRVTInterstage23Lead() = default;

    static void analogCoefficients(double Rs, double Ci, double* analogDen, double* analogNum);
};

// Lead V3 to the tonestack driver (order 3): S-P Rs, P-0 470 pF, P-A 22 nF, A-0 330 kOhm and
// 2.2 MOhm, A-G 220 kOhm, G-0 Ci (output G).
class ZRVTInterstage34Lead final : public ZRVTFixedNetwork<ZRVTInterstage34Lead, 3>
{
public:
    ZRVTInterstage34Lead(double sourceImpedance, double loadCapacitance, double sampleRate)
        : ZRVTFixedNetwork(sourceImpedance, loadCapacitance, sampleRate)
    {
    }
    ~ZRVTInterstage34Lead() = default;

    static void analogCoefficients(double Rs, double Ci, double* analogDen, double* analogNum);
};
