/*
 * Models one channel of the tube preamp as chains of triode stages, interstage networks and
 * tonestacks, one chain each for Clean, Rhythm and Lead. The chains share the first stage, the
 * tonestack driver and recovery stages, and the input and output filters. The constructor builds
 * the stages first, because the networks and tonestacks are sized from the stages' output
 * impedances and input capacitances. It then runs silence through the chains until they settle and
 * keeps that rest state, which resetFilters restores later. processClean, processRhythm and
 * processLead each run one sample, processBlock runs the selected chain over a block, and
 * processPair runs two engines together on paired lanes.
 */
#include "guitaramp/ZRVT.h"

#include <cmath>

#include "guitaramp/ZRVTLanes.h"

// Every owned pointer starts null and rest starts value-initialised, before the init steps below
// fill them in.
ZRVT::ZRVT(double fs)
    : sampleRate(fs), channel(channelClean), rhythmBoost(boostOff), interstage12Lead(nullptr),
      interstage23Lead(nullptr), interstage34Lead(nullptr), interstage12Rhythm(nullptr), interstage23Rhythm(nullptr),
      interstage12Clean(nullptr), interstage23Clean(nullptr), tonestackLead(nullptr), tonestackRhythm(nullptr),
      tonestackClean(nullptr), stage1(nullptr), stage2Lead(nullptr), stage2CleanRhythm(nullptr), stage3Lead(nullptr),
      tonestackDriver(nullptr), tonestackRecovery(nullptr), inputFilter(nullptr), outputFilter(nullptr),
      chargePasses(0), rest()
{
    // Order matters: the filters read the stages' impedances and capacitances, the tonestacks read
    // the driver and recovery stages, and chargeCaps needs every part built.
    initTriodes();
    initInterstageFilters();
    initTonestacks();
    chargeCaps();
}

ZRVT::~ZRVT()
{
    // Frees the 18 parts that the init steps allocate, each one once.
    delete stage1;
    delete stage2Lead;
    delete stage2CleanRhythm;
    delete stage3Lead;
    delete tonestackDriver;
    delete tonestackRecovery;
    delete interstage12Lead;
    delete interstage23Lead;
    delete interstage34Lead;
    delete interstage12Rhythm;
    delete interstage23Rhythm;
    delete interstage12Clean;
    delete interstage23Clean;
    delete tonestackLead;
    delete tonestackRhythm;
    delete tonestackClean;
    delete inputFilter;
    delete outputFilter;
}

// Builds the six triode stages in signal order, each after the stage that drives it, since its
// grid resistance includes that stage's output impedance.
void ZRVT::initTriodes()
{
    // Volts, ohms, farads; 1e50 ohms: no resistor. Supply, grid, plate, cathode, plate load,
    // cathode load, grid-plate capacitor, coupling capacitor, network capacitor and, for the
    // bypassed stages, the cathode bypass capacitor.
    stage1 = new FullyBypassedCathodeTriodeStage(
        &compositeModel, {351.0, 68000.0, 220000.0, 1800.0, 324014.89, 1e50, 0.0, 1e-7, 0.0, driveCathodeCapacitor},
        sampleRate);
    // Lead's second stage sees stage 1's output impedance in series with 470 kΩ; the shared Clean
    // and Rhythm second stage sees it alone.
    const double stage1Zo = stage1->getOutputImpedance();
    stage2Lead = new FullyBypassedCathodeTriodeStage(
        &compositeModel,
        {354.0, stage1Zo + 470000.0, 120000.0, 1800.0, 1470000.0, 1e50, 0.0, 2.2e-8, 0.0, 1e-6}, sampleRate);
    const double stage2LeadZo = stage2Lead->getOutputImpedance();
    stage2CleanRhythm = new FullyBypassedCathodeTriodeStage(
        &compositeModel, {351.0, stage1Zo, 120000.0, 2200.0, 2487000.0, 1e50, 0.0, 2.2e-8, 0.0, 1e-6},
        sampleRate);
    // The lead's third stage has no cathode bypass capacitor, hence nine values instead of ten.
    stage3Lead = new UnbypassedCathodeTriodeStage(
        &compositeModel, {354.0, stage2LeadZo, 120000.0, 39000.0, 287000.0, 1e50, 0.0, 2.2e-8, 4.7e-10},
        sampleRate);
    // Becomes part of the driver's grid resistance below: 220 kΩ plus this impedance.
    const double stage3LeadZo = stage3Lead->getOutputImpedance();

    // The gain triode's ten values, then the follower's ten.
    tonestackDriver = new CathodeFollowerBypassedCathodeInputStage(
        &compositeModel,
        {352.0, 220000.0 + stage3LeadZo, 120000.0, 1800.0, 999999999.0, 1e50, 0.0, 0.0, 0.0, 1e-6,
         352.0, 120000.0, 0.0, 100000.0, 1e50, 60000.0, 0.0, 0.0, 0.0, 1e-5},
        sampleRate);
    // The recovery stage's grid value is a fixed 10 kΩ, not an output impedance computed from an
    // earlier stage.
    tonestackRecovery = new CathodeFollowerUnbypassedCathodeInputStage(
        &compositeModel,
        {352.0, 10000.0, 220000.0, 2200.0, 999999999.0, 1e50, 0.0, 0.0, 0.0, 0.0,
         352.0, 220000.0, 0.0, 102200.0, 1e50, 999999999.0, 0.0, 1e-5, 0.0, 0.0},
        sampleRate, false);

    // The recovery stage's follower voltage against its input, -21 V to 116 V a volt apart.
    static const double recoveryCurve[] = {
        294.0580062483042,  294.05800626222964, 294.0580062627896,  294.05800626281217, 294.05800626281217,
        294.05800626281217, 294.0580062628121,  294.0580062628121,  294.0580062628012,  294.0580062625819,
        294.05800625822997, 294.0580061719186,  294.05800446010403, 294.05796759889273, 294.0566748975983,
        294.0312161190943,  293.5672649886491,  288.8950191816262,  274.79465288799275, 253.92370841501372,
        225.47968384442683, 186.71786253752987, 146.27078647479647, 105.07365840432655, 70.20593213507982,
        54.74608011487688,  43.65504508850919,  35.07432971657118,  29.06552988206027,  25.141801776212915,
        22.569072785435175, 20.81271713369883,  19.560159861325566, 18.63382849582709,  17.929384090621582,
        17.382508504597048, 16.95165575222086,  16.60885170170741,  16.33457398005555,  16.114774393611306,
        15.939074698360619, 15.799632159102417, 15.690402427064688, 15.606646449081621, 15.544592010567142,
        15.501196039090699, 15.473974227443316, 15.460876655459503, 15.46019548481518,  15.470495429798849,
        15.490560672659534, 15.519353832971715, 15.555983895554746, 15.59968088121793,  15.64977565205237,
        15.705683668807746, 15.766891820577717, 15.832947664974233, 15.9034505758108,   15.97804441237178,
        16.056411411513345, 16.138267069388895, 16.223355829331748, 16.311447430498006, 16.402333801245458,
        16.495826404060303, 16.591753956724038, 16.689960468508925, 16.790303541373667, 16.89265289505793,
        16.996889082140736, 17.10290236491277,  17.21059173060676,  17.319864025357756, 17.43063319040144,
        17.542819586599684, 17.656349395515978, 17.77115408703424,  17.887169944989974, 18.004337643516813,
        18.1226018678477,   18.241910974182503, 18.362216683971628, 18.483473808590627, 18.605640000912814,
        18.728675530740738, 18.85254308144572,  18.977207565497714, 19.102635956854368, 19.22879713842532,
        19.35566176304142,  19.483202126543752, 19.61139205176823,  19.74020678234169,  19.86962288532741,
        19.999618161865143, 20.13017156504414,  20.261263124330014, 20.392873875938573, 20.52498579861343,
        20.657581754320532, 20.790645433422558, 20.924161303940068, 21.05811456454561,  21.192491100971672,
        21.327277445544304, 21.462460739581996, 21.598028698423825, 21.733969578873253, 21.87027214886332,
        22.0069256591671,   22.1439198169928,   22.281244761317595, 22.41889103982673,  22.55684958733643,
        22.69511170558939,  22.83366904432114,  22.97251358350425,  23.11163761668493,  23.251033735333795,
        23.390694814138822, 23.530613997174356, 23.670784684885422, 23.811200521831175, 23.95185538513599,
        24.092743373600463, 24.233858797428304, 24.375196168528603, 24.516750191355722, 24.65851575425212,
        24.800487921261844, 24.942661924384833, 25.08503315624428,  25.227597163141365, 25.37034963847347,
        25.513286416493585, 25.6564034663903,   25.799696886669153};
    // The count is taken from the table itself, so adding or removing an entry trips the
    // static_assert.
    constexpr int points = static_cast<int>(sizeof(recoveryCurve) / sizeof(recoveryCurve[0]));
    // 116 − (−21) + 1 = 138 points.
    static_assert(points == 138, "one plate voltage per volt from -21 V to 116 V");
    // Heap arrays handed to the interpolator below.
    double* x = new double[points];
    double* y = new double[points];
    for (int i = 0; i < points; ++i)
    {
        // i = 0 gives −21 V and i = 137 gives 116 V, one volt per step.
        x[i] = -21.0 + i;
        y[i] = recoveryCurve[i];
    }
    tonestackRecovery->createPlateVoltageInterpolator(x, y, points);
}

// Each network sits between two stages and is built from the output impedance of the stage before
// it and the input capacitance of the stage after it, so initTriodes must have run first.
void ZRVT::initInterstageFilters()
{
    inputFilter = new ZRVTInputFilter(5000.0, stage1->getInputCapacitance(), sampleRate);
    interstage12Lead =
        new ZRVTInterstage12Lead(stage1->getOutputImpedance(), stage2Lead->getInputCapacitance(), sampleRate);
    interstage23Lead =
        new ZRVTInterstage23Lead(stage2Lead->getOutputImpedance(), stage3Lead->getInputCapacitance(), sampleRate);
    // All three chains end at the driver's first input capacitance: Lead through its 3-4 network,
    // Rhythm and Clean through their 2-3 networks.
    interstage34Lead = new ZRVTInterstage34Lead(stage3Lead->getOutputImpedance(),
                                                tonestackDriver->inputCapacitance[0], sampleRate);
    interstage12Rhythm = new ZRVTInterstage12Rhythm(stage1->getOutputImpedance(),
                                                    stage2CleanRhythm->getInputCapacitance(), sampleRate);
    interstage23Rhythm = new ZRVTInterstage23Rhythm(stage2CleanRhythm->getOutputImpedance(),
                                                    tonestackDriver->inputCapacitance[0], sampleRate);
    interstage12Clean = new ZRVTInterstage12Clean(stage1->getOutputImpedance(),
                                                  stage2CleanRhythm->getInputCapacitance(), sampleRate);
    interstage23Clean = new ZRVTInterstage23Clean(stage2CleanRhythm->getOutputImpedance(),
                                                  tonestackDriver->inputCapacitance[0], sampleRate);
    // The output filter is loaded by the recovery stage's second output impedance.
    outputFilter = new ZRVTOutputFilter(tonestackRecovery->outputImpedance[1], sampleRate);
}

// All three tonestacks sit between the same driver output and recovery input, so they share one
// pair of load values.
void ZRVT::initTonestacks()
{
    const double driverZo = tonestackDriver->outputImpedance[1];
    const double recoveryCi = tonestackRecovery->inputCapacitance[0];
    tonestackLead = new FactorizedZRVTTonestackLead(driverZo, recoveryCi, sampleRate);
    tonestackRhythm = new FactorizedZRVTTonestackRhythm(driverZo, recoveryCi, sampleRate);
    tonestackClean = new FactorizedZRVTTonestackClean(driverZo, recoveryCi, sampleRate);
}

void ZRVT::chargeCaps()
{
    const double fs = sampleRate;
    // Settles at a quarter of the working rate, so each pass covers four times as much circuit
    // time; for example, a 176400 Hz engine settles at 44100 Hz. The working rate is restored
    // after the loop.
    setSampleRate(0.25 * fs);
    // The three chains in turn (the shared stages advance three times a pass) until one of them
    // is silent; a chain whose output is not a number stops it as well. A circuit that never
    // settles stops after the limit.
    chargePasses = 0;
    while (chargePasses < chargePassesLimit)
    {
        ++chargePasses;
        const double lead = processLead(0.0);
        const double rhythm = processRhythm(0.0);
        const double clean = processClean(0.0);
        // Written as a negated conjunction so the NaN case falls out of the comparison itself:
        // fabs(NaN) > chargeSettledLevel is false.
        if (!(std::fabs(lead) > chargeSettledLevel && std::fabs(rhythm) > chargeSettledLevel &&
              std::fabs(clean) > chargeSettledLevel))
            break;
    }
    setSampleRate(fs);

    // Snapshot of the settled state for resetFilters. It holds the cathode voltage, slope history
    // (three entries, four for the driver) and DC-filter memory of the bypassed stages, the
    // DC-filter memory alone for the lead's third stage and the recovery stage, and each
    // tonestack's own saved state. The interstage networks are not saved; resetFilters restarts or
    // zeroes them instead.
    rest.stage1 = saveCathode<3>(*stage1);
    rest.stage2Lead = saveCathode<3>(*stage2Lead);
    rest.stage2CleanRhythm = saveCathode<3>(*stage2CleanRhythm);
    rest.tonestackDriver = saveCathode<4>(*tonestackDriver);
    rest.stage3LeadDc[0] = stage3Lead->dcFilter.x1;
    rest.stage3LeadDc[1] = stage3Lead->dcFilter.y1;
    rest.tonestackRecoveryDc[0] = tonestackRecovery->dcFilter.x1;
    rest.tonestackRecoveryDc[1] = tonestackRecovery->dcFilter.y1;
    tonestackLead->saveRest();
    tonestackRhythm->saveRest();
    tonestackClean->saveRest();
}

// withChain hands over Clean's steps as a pack. The comma fold applies them left to right, each
// taking the previous output, so steps a, b, c give c(b(a(x))).
double ZRVT::processClean(double x)
{
    return withChain(channelClean, [&](auto... step) {
        ((x = step(*this, x)), ...);
        return x;
    });
}

// As processClean, on Rhythm's chain.
double ZRVT::processRhythm(double x)
{
    return withChain(channelRhythm, [&](auto... step) {
        ((x = step(*this, x)), ...);
        return x;
    });
}

// As processClean, on Lead's chain.
double ZRVT::processLead(double x)
{
    return withChain(channelLead, [&](auto... step) {
        ((x = step(*this, x)), ...);
        return x;
    });
}

void ZRVT::processBlock(const double* in, double* out, int n)
{
    // The pipeline works in place on out, so the input is copied there first unless the caller
    // passed the same buffer.
    if (out != in)
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    // The channel is taken once per block: a change lands at the next block. Its chain's steps
    // run as a pipeline over the block.
    withChain(channel.load(std::memory_order_relaxed), [&](auto... step) {
        // Each step becomes a per-sample callable bound to this engine, handed to the pipeline in
        // chain order.
        Lanes::pipeline(out, n, [&, step](double x) { return step(*this, x); }...);
    });
}

void ZRVT::processPair(ZRVT& left, ZRVT& right, double* leftSamples, double* rightSamples, int n)
{
    // The channel and the boost are taken once per block, as processBlock takes the channel.
    const int selected = left.channel.load(std::memory_order_relaxed);
    const int boost = left.rhythmBoost.load(std::memory_order_relaxed);
    // Falls back to two separate blocks when the engines disagree on channel or boost, when the
    // channel is none of the three, or when either recovery stage lacks its output table.
    if (selected != right.channel.load(std::memory_order_relaxed) ||
        boost != right.rhythmBoost.load(std::memory_order_relaxed) ||
        !(selected == channelClean || selected == channelRhythm || selected == channelLead) ||
        !left.tonestackRecovery->outputTable || !right.tonestackRecovery->outputTable)
    {
        // The engines' chains differ for this block (a switch reached one engine first), or
        // there is no chain to run side by side.
        left.processBlock(leftSamples, leftSamples, n);
        // Each engine then loads its own channel again inside processBlock.
        right.processBlock(rightSamples, rightSamples, n);
        return;
    }
    // The selected chain's steps on the lanes of pairs (left engine lane 0, right lane 1), run
    // as a pipeline: the steps of withChain, in its order.
    using namespace ZRVTLanes;
    // The steps every chain shares (input filter, stage 1, driver, recovery, output filter), each
    // pair built over both engines' parts.
    NetworkPair<ZRVTInputFilter, 1, false> input(*left.inputFilter, *right.inputFilter);
    BypassedStagePair first(*left.stage1, *right.stage1);
    DriverPair driver(*left.tonestackDriver, *right.tonestackDriver);
    TablePathPair<CathodeFollowerUnbypassedCathodeInputStage> recovery(*left.tonestackRecovery,
                                                                       *right.tonestackRecovery);
    NetworkPair<ZRVTOutputFilter, 1, false> output(*left.outputFilter, *right.outputFilter);
    // These wrappers are reused by both branches, so each pipeline lists its steps in withChain's
    // order.
    auto inputStep = [&](Pair x) { return input.process(x); };
    auto firstStep = [&](Pair x) { return first.process(x); };
    auto driverStep = [&](Pair x) { return driver.process(x); };
    auto recoveryStep = [&](Pair x) { return recovery.process(x); };
    auto outputStep = [&](Pair x) { return output.process(x); };
    switch (selected)
    {
    case channelClean:
    case channelRhythm:
    {
        const bool clean = selected == channelClean;
        NetworkPair<ZRVTInterstage12Clean, 3, true> gainClean(*left.interstage12Clean, *right.interstage12Clean);
        NetworkPair<ZRVTInterstage12Rhythm, 3, true> gainRhythm(*left.interstage12Rhythm, *right.interstage12Rhythm);
        BypassedStagePair second(*left.stage2CleanRhythm, *right.stage2CleanRhythm);
        NetworkPair<ZRVTInterstage23Clean, 3, false> couplingClean(*left.interstage23Clean, *right.interstage23Clean);
        NetworkPair<ZRVTInterstage23Rhythm, 3, false> couplingRhythm(*left.interstage23Rhythm,
                                                                     *right.interstage23Rhythm);
        // Unboosted Rhythm runs the Clean 2-3 network, and only boosted Rhythm runs its own. The
        // flag is fixed for the block, because boost was loaded once above.
        const bool boosted = !clean && boost == boostOn;
        if (clean)
        {
            TonestackPair<FactorizedZRVTTonestackClean, 5> tone(*left.tonestackClean, *right.tonestackClean);
            // Clean: input, stage 1, 1-2 network, second stage, 2-3 network, driver, tonestack,
            // recovery, output.
            Lanes::pipelinePair(
                leftSamples, rightSamples, n, inputStep, firstStep, [&](Pair x) { return gainClean.process(x); },
                [&](Pair x) { return second.process(x); }, [&](Pair x) { return couplingClean.process(x); },
                driverStep, [&](Pair x) { return tone.process(x); }, recoveryStep, outputStep);
            tone.store();
        }
        else
        {
            TonestackPair<FactorizedZRVTTonestackRhythm, 5> tone(*left.tonestackRhythm, *right.tonestackRhythm);
            Lanes::pipelinePair(
                leftSamples, rightSamples, n, inputStep, firstStep, [&](Pair x) { return gainRhythm.process(x); },
                [&](Pair x) { return second.process(x); },
                [&](Pair x) { return boosted ? couplingRhythm.process(x) : couplingClean.process(x); }, driverStep,
                [&](Pair x) { return tone.process(x); }, recoveryStep, outputStep);
            tone.store();
        }
        // store() is called on every pair built in this branch, including the Rhythm networks on
        // Clean and the 2-3 network the boost did not pick.
        gainClean.store();
        gainRhythm.store();
        second.store();
        couplingClean.store();
        couplingRhythm.store();
        break;
    }
    // Only channelLead reaches here, since the test above admits the three channels alone.
    default:
    {
        NetworkPair<ZRVTInterstage12Lead, 4, true> gain(*left.interstage12Lead, *right.interstage12Lead);
        BypassedStagePair second(*left.stage2Lead, *right.stage2Lead);
        NetworkPair<ZRVTInterstage23Lead, 2, false> coupling23(*left.interstage23Lead, *right.interstage23Lead);
        TablePathPair<UnbypassedCathodeTriodeStage> third(*left.stage3Lead, *right.stage3Lead);
        NetworkPair<ZRVTInterstage34Lead, 3, false> coupling34(*left.interstage34Lead, *right.interstage34Lead);
        TonestackPair<FactorizedZRVTTonestackLead, 6> tone(*left.tonestackLead, *right.tonestackLead);
        // Lead adds a third stage and a 3-4 network between its 2-3 network and the driver, with a
        // four-control tonestack stage of its own.
        Lanes::pipelinePair(leftSamples, rightSamples, n, inputStep, firstStep,
                            [&](Pair x) { return gain.process(x); }, [&](Pair x) { return second.process(x); },
                            [&](Pair x) { return coupling23.process(x); }, [&](Pair x) { return third.process(x); },
                            [&](Pair x) { return coupling34.process(x); }, driverStep,
                            [&](Pair x) { return tone.process(x); }, recoveryStep, outputStep);
        gain.store();
        second.store();
        coupling23.store();
        third.store();
        coupling34.store();
        tone.store();
        break;
    }
    }
    // The shared pairs get store() after either branch.
    input.store();
    first.store();
    driver.store();
    recovery.store();
    output.store();
}

void ZRVT::setSampleRate(double fs)
{
    // Also the working rate that chargeCaps reads before it settles at a quarter of it and
    // restores it.
    sampleRate = fs;
    // Retunes all 18 parts.
    stage1->setSampleRate(fs);
    stage2Lead->setSampleRate(fs);
    stage3Lead->setSampleRate(fs);
    stage2CleanRhythm->setSampleRate(fs);
    tonestackDriver->setSampleRate(fs);
    tonestackRecovery->setSampleRate(fs);
    tonestackLead->setSampleRate(fs);
    tonestackRhythm->setSampleRate(fs);
    tonestackClean->setSampleRate(fs);
    interstage12Lead->setSampleRate(fs);
    interstage23Lead->setSampleRate(fs);
    interstage34Lead->setSampleRate(fs);
    interstage12Rhythm->setSampleRate(fs);
    interstage23Rhythm->setSampleRate(fs);
    interstage12Clean->setSampleRate(fs);
    interstage23Clean->setSampleRate(fs);
    inputFilter->setSampleRate(fs);
    outputFilter->setSampleRate(fs);
}

void ZRVT::setParameterChannel(float value)
{
    // Maps 0..1 onto three channels. For example, 0.2 gives 0.6 → 0 (Clean), 0.5 gives 1.5 → 1
    // (Rhythm), 0.8 gives 2.4 → 2 (Lead), and 1.0 gives 3, which is folded to 2 below so the top
    // end stays Lead.
    const float scaled = value * 3.0f;
    // Truncation toward zero gives 0, 1, 2 or 3 exactly for these; everything else (NaN, values
    // far out) would give no channel, and is kept from the conversion to an integer.
    if (!(scaled > -1.0f && scaled < 4.0f))
        return;
    // After the test, scaled lies in (−1, 4), so truncation gives 0 to 3. A small negative such as
    // −0.6 truncates to 0, which is Clean.
    int k = static_cast<int>(scaled);
    if (k > 2)
        k -= 1;
    switch (k)
    {
    case 0:
        channel.store(channelClean, std::memory_order_relaxed);
        // Clean puts the clean cathode capacitor on stage 1; Rhythm and Lead both use the drive
        // value.
        stage1->setCathodeCapacitor(cleanCathodeCapacitor);
        break;
    case 1:
        channel.store(channelRhythm, std::memory_order_relaxed);
        stage1->setCathodeCapacitor(driveCathodeCapacitor);
        break;
    case 2:
        channel.store(channelLead, std::memory_order_relaxed);
        stage1->setCathodeCapacitor(driveCathodeCapacitor);
        break;
    default:
        break;
    }
}

void ZRVT::setParameterBoostRhythm(float value)
{
    // 0.5 and above is on; 0.49, and a NaN (the comparison is false), are off.
    rhythmBoost.store(value >= 0.5f ? boostOn : boostOff, std::memory_order_relaxed);
}

// Passes the normalised values to the network; VST_ZRVT::applyChanges calls this and the setters
// below on each engine in turn.
void ZRVT::updateInterstage12Clean(float gain, float bright)
{
    interstage12Clean->setSettings(gain, bright);
}

void ZRVT::updateInterstage12Rhythm(float gain, float bright)
{
    interstage12Rhythm->setSettings(gain, bright);
}

void ZRVT::updateInterstage12Lead(float gain, float bright)
{
    interstage12Lead->setSettings(gain, bright);
}

void ZRVT::updateTonestackClean(float bass, float mids, float treble, float volume)
{
    tonestackClean->setSettings(bass, mids, treble, volume);
}

void ZRVT::updateTonestackRhythm(float bass, float mids, float treble, float volume)
{
    tonestackRhythm->setSettings(bass, mids, treble, volume);
}

void ZRVT::updateTonestackLead(float shape, float bass, float mids, float treble, float presence, float volume)
{
    tonestackLead->setSettings(shape, bass, mids, treble, presence, volume);
}

template <int S, class Stage>
ZRVT::CathodeState<S> ZRVT::saveCathode(const Stage& stage)
{
    // Copies the cathode voltage, the first S entries of the slope history, and the DC filter's
    // last input and output.
    CathodeState<S> state{};
    state.voltage = stage.cathodeVoltage;
    for (int i = 0; i < S; ++i)
        state.slopes[i] = stage.cathodeSlopeHistory[i];
    state.dcInput = stage.dcFilter.x1;
    state.dcOutput = stage.dcFilter.y1;
    return state;
}

template <int S, class Stage>
void ZRVT::restoreCathode(Stage& stage, const CathodeState<S>& state)
{
    // The inverse of saveCathode: writes the same fields back.
    stage.cathodeVoltage = state.voltage;
    for (int i = 0; i < S; ++i)
        stage.cathodeSlopeHistory[i] = state.slopes[i];
    stage.dcFilter.x1 = state.dcInput;
    stage.dcFilter.y1 = state.dcOutput;
}

// Returns the engine to the state chargeCaps settled: stages and tonestacks come back from rest,
// the 1-2 networks restart, and every other network's memory is zeroed, so processing resumes from
// the settled state rather than from zero.
void ZRVT::resetFilters()
{
    restoreCathode(*stage1, rest.stage1);
    restoreCathode(*stage2Lead, rest.stage2Lead);
    restoreCathode(*stage2CleanRhythm, rest.stage2CleanRhythm);
    restoreCathode(*tonestackDriver, rest.tonestackDriver);
    stage3Lead->dcFilter.x1 = rest.stage3LeadDc[0];
    stage3Lead->dcFilter.y1 = rest.stage3LeadDc[1];
    tonestackRecovery->dcFilter.x1 = rest.tonestackRecoveryDc[0];
    tonestackRecovery->dcFilter.y1 = rest.tonestackRecoveryDc[1];

    interstage12Lead->restart();
    interstage12Rhythm->restart();
    interstage12Clean->restart();
    interstage23Lead->tdfii.resetMemory();
    interstage34Lead->tdfii.resetMemory();
    interstage23Rhythm->tdfii.resetMemory();
    interstage23Clean->tdfii.resetMemory();
    inputFilter->tdfii.resetMemory();
    outputFilter->tdfii.resetMemory();

    tonestackLead->restoreRest();
    tonestackRhythm->restoreRest();
    tonestackClean->restoreRest();
}
