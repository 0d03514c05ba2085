#pragma once

// The power amplifier's pentode current models. Every operation takes the absolute node voltages
// in volts in the order control grid, cathode, screen grid, plate (vg, vk, vs, vp) and returns a
// current in amperes flowing into that electrode, or one of its partial derivatives in A/V. The
// equations use only differences to the cathode: vgk = vg - vk, vsk = vs - vk, vpk = vp - vk.
//
// Models are pure: they keep only their parameters, so any thread may evaluate them. They are
// evaluated only while a stage solves its transfer tables, never per sample. These classes are
// apart from the triode models of src/filters/TriodeModel.h.

// One current and its four partial derivatives at one operating point.
struct PentodeCurrentAndDerivatives
{
    double current; // A
    double byVg, byVk, byVs, byVp; // A/V
};

// Plate current of a pentode.
class PentodePlateCurrentModel
{
public:
    // The amplification factor mu (the model's first parameter).
    virtual double getMu() const = 0;
    // Plate current Ip.
    virtual double calculatePlateCurrent(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculatePlateCurrent1stDerivativeByVs(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vs, double vp) const = 0;

protected:
    constexpr PentodePlateCurrentModel() = default;
    // Models are never deleted through this interface.
    ~PentodePlateCurrentModel() = default;
};

// Screen-grid current of a pentode.
class PentodeScreenCurrentModel
{
public:
    // Does nothing; nothing calls it.
    virtual void initialize() const {}
    // Screen current Is.
    virtual double calculateScreenCurrent(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculateScreenCurrent1stDerivativeByVp(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculateScreenCurrent1stDerivativeByVs(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculateScreenCurrent1stDerivativeByVk(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculateScreenCurrent1stDerivativeByVg(double vg, double vk, double vs, double vp) const = 0;

protected:
    constexpr PentodeScreenCurrentModel() = default;
    ~PentodeScreenCurrentModel() = default;
};

// Control-grid current of a pentode.
class PentodeGridCurrentModel
{
public:
    // Does nothing; nothing calls it.
    virtual void initialize() const {}
    // Grid current Ig.
    virtual double calculateGridCurrent(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculateGridCurrent1stDerivativeByVp(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculateGridCurrent1stDerivativeByVs(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculateGridCurrent1stDerivativeByVg(double vg, double vk, double vs, double vp) const = 0;
    virtual double calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vs, double vp) const = 0;

protected:
    constexpr PentodeGridCurrentModel() = default;
    ~PentodeGridCurrentModel() = default;
};

struct KorenPentodePlateCurrentModelParameters
{
    double mu;  // amplification factor
    double ex;  // exponent
    double kg1; // scale of the current
    double kg2; // carried for the screen model of the same tube; the plate equations do not use it
    double kp;  // sharpness of the soft-plus knee
    double kvb; // volts, knee of the plate-voltage arctangent
    double vct; // volts, offset added to vgk
};

// Koren's pentode plate current:
//   E1 = (vsk / kp) ln(1 + exp(kp (1/mu + (vgk + vct) / vsk))),
//   Ip = 2 E1^ex / kg1 atan(vpk / kvb) while E1 > 0, else 0 (also when E1 is not a number).
// The screen voltage sets the soft-plus; the plate voltage only bends the knee.
class KorenPentodePlateCurrentModel : public PentodePlateCurrentModel
{
public:
    constexpr explicit KorenPentodePlateCurrentModel(KorenPentodePlateCurrentModelParameters p) : params(p) {}

    double getMu() const override;
    double calculatePlateCurrent(double vg, double vk, double vs, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vs, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVs(double vg, double vk, double vs, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vs, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vs, double vp) const override;
    // The current and its four derivatives with the terms they share computed once: the values of
    // the five operations above, bit for bit (the stages' solver uses it).
    void calculateCurrentAndDerivatives(double vg, double vk, double vs, double vp,
                                        PentodeCurrentAndDerivatives& result) const;

    KorenPentodePlateCurrentModelParameters params;
};

struct KorenPentodeScreenCurrentModelParameters
{
    double mu;  // amplification factor of the screen against the grid
    double ex;  // exponent
    double kg2; // scale of the current
};

// Koren's screen current: Is = (vgk + vsk / mu)^ex / kg2 while the base is above 0, else 0. It
// never depends on the plate voltage.
class KorenPentodeScreenCurrentModel : public PentodeScreenCurrentModel
{
public:
    constexpr explicit KorenPentodeScreenCurrentModel(KorenPentodeScreenCurrentModelParameters p) : params(p) {}

    double calculateScreenCurrent(double vg, double vk, double vs, double vp) const override;
    double calculateScreenCurrent1stDerivativeByVp(double vg, double vk, double vs, double vp) const override;
    double calculateScreenCurrent1stDerivativeByVs(double vg, double vk, double vs, double vp) const override;
    double calculateScreenCurrent1stDerivativeByVk(double vg, double vk, double vs, double vp) const override;
    double calculateScreenCurrent1stDerivativeByVg(double vg, double vk, double vs, double vp) const override;
    // The current and its four derivatives, the values of the five operations above bit for bit.
    void calculateCurrentAndDerivatives(double vg, double vk, double vs, double vp,
                                        PentodeCurrentAndDerivatives& result) const;

    KorenPentodeScreenCurrentModelParameters params;
};

struct ZoelzerPentodeGridCurrentModelParameters
{
    double G;      // A, scale of the current
    double C;      // 1/V, sharpness of the soft-plus knee
    double gamma;  // exponent
    double offset; // A, added to the current
};

// Zoelzer's grid current: Ig = G (ln(1 + exp(C vgk)) / C)^gamma + offset. It has no zero branch:
// it falls smoothly towards the offset as the grid goes negative. The exponential overflows near
// vgk = 709.78 / C, where the current (and everything solved from it) stops being a number.
class ZoelzerPentodeGridCurrentModel : public PentodeGridCurrentModel
{
public:
    constexpr explicit ZoelzerPentodeGridCurrentModel(ZoelzerPentodeGridCurrentModelParameters p) : params(p) {}

    double calculateGridCurrent(double vg, double vk, double vs, double vp) const override;
    double calculateGridCurrent1stDerivativeByVp(double vg, double vk, double vs, double vp) const override;
    double calculateGridCurrent1stDerivativeByVs(double vg, double vk, double vs, double vp) const override;
    double calculateGridCurrent1stDerivativeByVg(double vg, double vk, double vs, double vp) const override;
    double calculateGridCurrent1stDerivativeByVk(double vg, double vk, double vs, double vp) const override;
    // The current and its four derivatives, the values of the five operations above bit for bit.
    void calculateCurrentAndDerivatives(double vg, double vk, double vs, double vp,
                                        PentodeCurrentAndDerivatives& result) const;

    ZoelzerPentodeGridCurrentModelParameters params;
};

struct DuncanPentodePlateCurrentModelParameters
{
    double mu;  // amplification factor of the screen
    double ex;  // exponent
    double kg1; // scale of the current
    double mup; // amplification factor of the plate
    double kvb; // volts, knee of the plate-voltage arctangent
};

// Duncan's pentode plate current: x = vsk / mu + vgk + vpk / mup, Ip = x^ex / kg1 atan(vpk / kvb)
// while x > 0, else 0. No tube of the plug-in uses it.
class DuncanPentodePlateCurrentModel : public PentodePlateCurrentModel
{
public:
    constexpr explicit DuncanPentodePlateCurrentModel(DuncanPentodePlateCurrentModelParameters p) : params(p) {}

    double getMu() const override;
    double calculatePlateCurrent(double vg, double vk, double vs, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vs, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVs(double vg, double vk, double vs, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vs, double vp) const override;
    double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vs, double vp) const override;

    DuncanPentodePlateCurrentModelParameters params;
};

// Internal values of a pentode used by the stages' small-signal figures.
struct PentodeInternals
{
    double plateResistance;         // ohms: gain and output impedance
    double gridCathodeCapacitance;  // farads: added to a stage's input capacitance
    double gridPlateCapacitance;    // farads: times (1 + gain) in a stage's input capacitance (Miller)
    double plateCathodeCapacitance; // farads: carried only
};

// One output tube: its three current models (not owned) and its internal values (a copy).
struct PentodeModel
{
    const PentodeGridCurrentModel* grid;
    const PentodeScreenCurrentModel* screen;
    const PentodePlateCurrentModel* plate;
    PentodeInternals internals;
};

// The six output tubes: EL34, 6L6 and KT88, each as variant A (every value 0.975 times the
// nominal one) and variant B (1.025 times), the two mismatched tubes of a push-pull pair. They are
// in place before any code of the plug-in runs (constant-initialised), are never written
// afterwards and live as long as the module; every stage of every instance shares them.
extern const PentodeInternals internalsEL34_A;
extern const KorenPentodeScreenCurrentModel screenCurrentModelEL34_A;
extern const KorenPentodePlateCurrentModel plateCurrentModelEL34_A;
extern const ZoelzerPentodeGridCurrentModel gridCurrentModelEL34_A;
extern const PentodeModel pentodeModelEL34_A;

extern const PentodeInternals internalsGC6L6_A;
extern const KorenPentodeScreenCurrentModel screenCurrentModelGC6L6_A;
extern const KorenPentodePlateCurrentModel plateCurrentModelGC6L6_A;
extern const ZoelzerPentodeGridCurrentModel gridCurrentModelGC6L6_A;
extern const PentodeModel pentodeModel6L6_A;

extern const PentodeInternals internalsKT88_A;
extern const KorenPentodeScreenCurrentModel screenCurrentModelKT88_A;
extern const KorenPentodePlateCurrentModel plateCurrentModelKT88_A;
extern const ZoelzerPentodeGridCurrentModel gridCurrentModelKT88_A;
extern const PentodeModel pentodeModelKT88_A;

extern const PentodeInternals internalsEL34_B;
extern const KorenPentodeScreenCurrentModel screenCurrentModelEL34_B;
extern const KorenPentodePlateCurrentModel plateCurrentModelEL34_B;
extern const ZoelzerPentodeGridCurrentModel gridCurrentModelEL34_B;
extern const PentodeModel pentodeModelEL34_B;

extern const PentodeInternals internalsGC6L6_B;
extern const KorenPentodeScreenCurrentModel screenCurrentModelGC6L6_B;
extern const KorenPentodePlateCurrentModel plateCurrentModelGC6L6_B;
extern const ZoelzerPentodeGridCurrentModel gridCurrentModelGC6L6_B;
extern const PentodeModel pentodeModel6L6_B;

extern const PentodeInternals internalsKT88_B;
extern const KorenPentodeScreenCurrentModel screenCurrentModelKT88_B;
extern const KorenPentodePlateCurrentModel plateCurrentModelKT88_B;
extern const ZoelzerPentodeGridCurrentModel gridCurrentModelKT88_B;
extern const PentodeModel pentodeModelKT88_B;
