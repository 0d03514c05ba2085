#pragma once

// Triode current models of the earlier generation. Every operation takes the
// absolute node voltages in volts in the order grid, cathode, plate and
// returns a current in amperes or one of its partial derivatives in A/V.
// Below, Vgk = vg - vk and Vpk = vp - vk.

// Plate current of a triode. Models are pure: they keep only their parameters.
class TriodePlateCurrentModel
{
public:
    // The amplification factor mu.
    virtual double getMu() const = 0;
    // Plate current Ip(vg, vk, vp).
    virtual double calculatePlateCurrent(double vg, double vk, double vp) const = 0;
    // dIp / dVp.
    virtual double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const = 0;
    // dIp / dVg.
    virtual double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const = 0;
    // dIp / dVk.
    virtual double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const = 0;

protected:
    constexpr TriodePlateCurrentModel() = default;
    // Models are never deleted through this interface.
    ~TriodePlateCurrentModel() = default;
};

// Grid current of a triode.
class TriodeGridCurrentModel
{
public:
    // Grid current Ig(vg, vk, vp).
    virtual double calculateGridCurrent(double vg, double vk, double vp) const = 0;
    // dIg / dVp.
    virtual double calculateGridCurrent1stDerivativeByVp(double vg, double vk, double vp) const = 0;
    // dIg / dVg.
    virtual double calculateGridCurrent1stDerivativeByVg(double vg, double vk, double vp) const = 0;
    // dIg / dVk.
    virtual double calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vp) const = 0;
    // Resolves a conducting grid fed from the source voltage vg through the
    // resistance r (ohms): writes the grid voltage into vg and returns
    // (source voltage - grid voltage) * k; with k = 1 / r that is the grid
    // current. Called per sample only while vg > vk.
    virtual double calculateGridCurrentDirect(double& vg, double vk, double r, double k) const = 0;

protected:
    constexpr TriodeGridCurrentModel() = default;
    ~TriodeGridCurrentModel() = default;
};

struct KorenTriodePlateCurrentModelParameters
{
    double mu;  // amplification factor
    double ex;  // exponent
    double kg1; // ohm-like scale of the current
    double kp;  // volts^-1 scale of the grid term
    double kvb; // volts^2, knee of the plate-voltage term
    double vct; // volts, offset added to Vgk
};

// Koren's plate current with a grid offset:
// Ip = 2 E1^ex / kg1, E1 = (Vpk / kp) ln(1 + exp(kp (1/mu + (Vgk + vct) / sqrt(kvb + Vpk^2)))).
class KorenTriodePlateCurrentModel : public TriodePlateCurrentModel
{
public:
    constexpr explicit KorenTriodePlateCurrentModel(const KorenTriodePlateCurrentModelParameters& p) : params(p) {}

    double getMu() const override;
    double calculatePlateCurrent(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;

    KorenTriodePlateCurrentModelParameters params;
};

struct ZoelzerTriodePlateCurrentModelParameters
{
    double mu;
    double gamma; // exponent
    double g;     // perveance-like scale, A
    double c;     // volts^-1, sharpness of the softplus knee
};

// Zoelzer's softplus-power plate current: Ip = g (ln(1 + exp(c (Vpk / mu + Vgk))) / c)^gamma.
class ZoelzerTriodePlateCurrentModel : public TriodePlateCurrentModel
{
public:
    constexpr explicit ZoelzerTriodePlateCurrentModel(const ZoelzerTriodePlateCurrentModelParameters& p) : params(p)
    {
    }

    double getMu() const override;
    double calculatePlateCurrent(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;

    ZoelzerTriodePlateCurrentModelParameters params;
};

struct ZoelzerTriodeGridCurrentModelParameters
{
    double gamma;
    double g;      // A
    double c;      // volts^-1
    double offset; // A, added to the current
};

// Zoelzer's softplus-power grid current: Ig = g (ln(1 + exp(c Vgk)) / c)^gamma + offset;
// the plate voltage does not enter.
class ZoelzerTriodeGridCurrentModel : public TriodeGridCurrentModel
{
public:
    constexpr explicit ZoelzerTriodeGridCurrentModel(const ZoelzerTriodeGridCurrentModelParameters& p) : params(p) {}

    double calculateGridCurrent(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;
    double calculateGridCurrentDirect(double& vg, double vk, double r, double k) const override;

    // calculateGridCurrentDirect for a double or lanes of doubles (grids side by side), with
    // squareRoot the square root of V. The grid node between a source vBefore (vg), the
    // resistance r and a grid that draws Ig(u) = 3.88e-4 u + 7.693e-6 u^2 A at u = Vgk:
    // r Ig(u) = vBefore - vk - u, i.e. 7.693e-6 r u^2 + (1 + 3.88e-4 r) u = vBefore - vk, solved for
    // its positive root with both sides scaled to whole numbers; vg becomes the grid voltage and
    // the grid current (vBefore - vg) k is returned (k = 1/r).
    template <class V, class SquareRoot>
    static V gridCurrentDirect(V& vg, V vk, V r, V k, SquareRoot&& squareRoot)
    {
        const V vBefore = vg;
        const V D =
            r * (-1923250.0) * vk + r * 1923250.0 * vBefore + r * 9409.0 * r + r * 48500000.0 + 62500000000.0;
        const V vAfter = (2000.0 * squareRoot(D) + vk * (7693.0 * r) - 194000.0 * r - 500000000.0) / (7693.0 * r);
        vg = vAfter;
        return (vBefore - vAfter) * k;
    }

    ZoelzerTriodeGridCurrentModelParameters params;
};

// Internal values of a tube used by the stages' small-signal calculations.
struct TriodeInternals
{
    double plateResistance;         // ohms
    double gridCathodeCapacitance;  // farads, added to a stage's input capacitance
    double gridPlateCapacitance;    // farads, times (1 + gain) in a stage's input capacitance (Miller)
    double plateCathodeCapacitance; // farads
};

// One tube as the stages see it: its grid- and plate-current models (not
// owned) and its internal values.
struct TriodeModel
{
    TriodeGridCurrentModel* gridModel;
    TriodePlateCurrentModel* plateModel;
    TriodeInternals internals;
};

// The tube every triode stage receives, and its parts. They are in place
// before any code of the plug-in runs (constant-initialised), are read only
// afterwards and live as long as the module.
extern TriodeInternals components;
extern KorenTriodePlateCurrentModel korenPlateCurrentModel;
extern ZoelzerTriodeGridCurrentModel zoelzerGridCurrentModel;
extern TriodeModel compositeModel;
