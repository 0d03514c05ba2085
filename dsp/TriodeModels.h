#pragma once

// Plate- and grid-current models of a vacuum triode with the first partial derivatives a Newton-type circuit
// solver needs. Voltages in volts, currents in amperes; every operation takes the electrode voltages in the
// order grid, cathode, plate (vg, vk, vp); vgk = vg - vk and vpk = vp - vk.
//
// The models are immutable after construction and may be evaluated from several threads at once. They are
// long-lived objects that are never destroyed through a base pointer.

// Interface of plate-current models.
class TriodePlateCurrentModel
{
public:
    // Address of the model's parameter record.
    virtual const void* getParameters() const = 0;
    virtual double calculatePlateCurrent(double vg, double vk, double vp) const = 0;
    virtual double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const = 0;
    virtual double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const = 0;
    virtual double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const = 0;
    // The current and its three derivatives (outputs in the order Vg, Vk, Vp).
    virtual void calculatePlateCurrentAndDerivatives(double* ip, double* dIpdVg, double* dIpdVk, double* dIpdVp,
                                                     double vg, double vk, double vp) const = 0;

protected:
    ~TriodePlateCurrentModel() = default;
};

// Interface of grid-current models.
class TriodeGridCurrentModel
{
public:
    virtual const void* getParameters() const = 0;
    virtual double calculateGridCurrent(double vg, double vk, double vp) const = 0;
    virtual double calculateGridCurrent1stDerivativeByVp(double vg, double vk, double vp) const = 0;
    virtual double calculateGridCurrent1stDerivativeByVg(double vg, double vk, double vp) const = 0;
    virtual double calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vp) const = 0;
    virtual void calculateGridCurrentAndDerivatives(double* ig, double* dIgdVg, double* dIgdVk, double* dIgdVp,
                                                    double vg, double vk, double vp) const = 0;
    // Relaxes the grid node `vg` through a series resistance r (ohms) into a fixed quadratic grid conduction
    // towards the cathode voltage vk; updates vg and returns (old vg - new vg) * scale (the grid current for
    // scale = 1/r). Leaves vg unchanged and returns 0 when vk > vg.
    virtual double calculateGridCurrentDirect(double& vg, double vk, double r, double scale) const;

protected:
    ~TriodeGridCurrentModel() = default;
};

struct KorenTriodePlateCurrentModelParameters
{
    double mu;  // amplification factor
    double ex;  // exponent of the current law
    double kg1; // inverse perveance scale
    double kp;  // plate-voltage knee constant
    double kvb; // knee shaping voltage^2
    double vct; // grid contact-potential offset, V
};

// The Koren triode equation.
class KorenTriodePlateCurrentModel : public TriodePlateCurrentModel
{
public:
    explicit KorenTriodePlateCurrentModel(KorenTriodePlateCurrentModelParameters p);
    const void* getParameters() const override { return &params; }
    double calculatePlateCurrent(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;
    void calculatePlateCurrentAndDerivatives(double* ip, double* dIpdVg, double* dIpdVk, double* dIpdVp,
                                             double vg, double vk, double vp) const override;

    KorenTriodePlateCurrentModelParameters params;
    double invMu;
    double invKg1;
    double invKp;
};

struct CohenTriodePlateCurrentModelParameters
{
    double mu;
    double ex;
    double kg1;
    double kp;
    double kvb;
    double vct;
    double kvb2; // linear term of the knee: s = sqrt(vpk^2 + kvb + kvb2 * vpk)
};

// The Koren equation with an asymmetric knee term.
class CohenTriodePlateCurrentModel : public TriodePlateCurrentModel
{
public:
    explicit CohenTriodePlateCurrentModel(CohenTriodePlateCurrentModelParameters p) : params(p) {}
    const void* getParameters() const override { return &params; }
    double calculatePlateCurrent(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;
    void calculatePlateCurrentAndDerivatives(double* ip, double* dIpdVg, double* dIpdVk, double* dIpdVp,
                                             double vg, double vk, double vp) const override;

    CohenTriodePlateCurrentModelParameters params;
};

struct ZoelzerTriodePlateCurrentModelParameters
{
    double mu;
    double gamma; // exponent of the current law
    double G;     // perveance
    double C;     // smoothness of the cut-off knee, 1/V
};

// Softplus plate-current law Ip = G * (ln(1 + exp(C * (vpk/mu + vgk))) / C)^gamma.
class ZoelzerTriodePlateCurrentModel : public TriodePlateCurrentModel
{
public:
    explicit ZoelzerTriodePlateCurrentModel(ZoelzerTriodePlateCurrentModelParameters p) : params(p) {}
    const void* getParameters() const override { return &params; }
    double calculatePlateCurrent(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;
    // Built from the separate operations.
    void calculatePlateCurrentAndDerivatives(double* ip, double* dIpdVg, double* dIpdVk, double* dIpdVp,
                                             double vg, double vk, double vp) const override;

    ZoelzerTriodePlateCurrentModelParameters params;
};

struct VorlanTriodePlateCurrentModelParameters
{
    double mu;      // amplification factor
    double kSlope;  // change of the perveance with vgk, A/V^2.5
    double vKnee;   // plate knee voltage, V
    double k0;      // perveance at vgk = 0, A/V^1.5
    double vOffset; // offset of the effective voltage, V
    double muSlope; // change of mu with vgk, 1/V
};

// Effective-voltage law Ip = vpk/(vKnee + vpk) * u^1.5 * (k0 + kSlope*vgk), u = (muSlope*vgk + mu)*vgk +
// vOffset + vpk (dsp/VorlanLaw.h). Its combined operation is final, so that a circuit which finds this
// model may evaluate the law itself, inlined or in lanes, and get the same values.
class VorlanTriodePlateCurrentModel : public TriodePlateCurrentModel
{
public:
    explicit VorlanTriodePlateCurrentModel(VorlanTriodePlateCurrentModelParameters p) : params(p) {}
    const void* getParameters() const override { return &params; }
    double calculatePlateCurrent(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;
    void calculatePlateCurrentAndDerivatives(double* ip, double* dIpdVg, double* dIpdVk, double* dIpdVp,
                                             double vg, double vk, double vp) const final;

    VorlanTriodePlateCurrentModelParameters params;
};

struct CohenTriodeGridCurrentModelParameters
{
    double cg;   // slope of the conduction onset, 1/V
    double kvp;  // plate-voltage dependence, 1/V
    double kig;  // scale of the grid current
    double ex;   // exponent
    double vgOn; // onset grid-cathode voltage, V
};

class CohenTriodeGridCurrentModel : public TriodeGridCurrentModel
{
public:
    explicit CohenTriodeGridCurrentModel(CohenTriodeGridCurrentModelParameters p) : params(p) {}
    const void* getParameters() const override { return &params; }
    double calculateGridCurrent(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;
    void calculateGridCurrentAndDerivatives(double* ig, double* dIgdVg, double* dIgdVk, double* dIgdVp,
                                            double vg, double vk, double vp) const override;

    CohenTriodeGridCurrentModelParameters params;
};

struct ZoelzerTriodeGridCurrentModelParameters
{
    double gamma;
    double G;
    double C;
    double offset; // current at deep cut-off, A
};

class ZoelzerTriodeGridCurrentModel : public TriodeGridCurrentModel
{
public:
    explicit ZoelzerTriodeGridCurrentModel(ZoelzerTriodeGridCurrentModelParameters p) : params(p) {}
    const void* getParameters() const override { return &params; }
    double calculateGridCurrent(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;
    void calculateGridCurrentAndDerivatives(double* ig, double* dIgdVg, double* dIgdVk, double* dIgdVp,
                                            double vg, double vk, double vp) const override;

    ZoelzerTriodeGridCurrentModelParameters params;
};

struct QuadraticToLinearTriodeGridCurrentModelParameters
{
    double a; // quadratic coefficient, A/V^2
    double b; // linear coefficient, A/V
    double c; // current at vgk <= 0, A
    double d; // vgk from which the current grows linearly, V
};

// Quadratic in vgk from 0 to d, continued linearly with equal value and slope beyond d; constant c below 0.
class QuadraticToLinearTriodeGridCurrentModel : public TriodeGridCurrentModel
{
public:
    explicit QuadraticToLinearTriodeGridCurrentModel(QuadraticToLinearTriodeGridCurrentModelParameters p);
    const void* getParameters() const override { return &params; }
    double calculateGridCurrent(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;
    void calculateGridCurrentAndDerivatives(double* ig, double* dIgdVg, double* dIgdVk, double* dIgdVp,
                                            double vg, double vk, double vp) const override;

    QuadraticToLinearTriodeGridCurrentModelParameters params;
    double slopeAtD;
    double currentAtD;
};

struct QuadraticTriodeGridCurrentModelParameters
{
    double a;
    double b;
    double c;
};

// c for vgk <= 0, c + b*vgk + a*vgk^2 above.
class QuadraticTriodeGridCurrentModel : public TriodeGridCurrentModel
{
public:
    explicit QuadraticTriodeGridCurrentModel(QuadraticTriodeGridCurrentModelParameters p) : params(p) {}
    const void* getParameters() const override { return &params; }
    double calculateGridCurrent(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVp(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVg(double vg, double vk, double vp) const override;
    double calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vp) const override;
    void calculateGridCurrentAndDerivatives(double* ig, double* dIgdVg, double* dIgdVk, double* dIgdVp,
                                            double vg, double vk, double vp) const override;

    QuadraticTriodeGridCurrentModelParameters params;
};
