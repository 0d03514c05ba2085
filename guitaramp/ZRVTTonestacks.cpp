/*
 * Builds the three channel tonestacks and maps host knob positions to their stored settings. Each
 * constructor calls start() once the base is set up, building the first cascade from settings 0.5.
 * Each setSettings tapers and clamps the positions, then publishChange recomputes the coefficients
 * through updateCoefficients and raises the change flag, so the audio thread rebuilds the cascade
 * at its next process.
 */
#include "guitaramp/ZRVTTonestacks.h"

FactorizedZRVTTonestackClean::FactorizedZRVTTonestackClean(double sourceImpedance, double loadCapacitance,
                                                           double sampleRate)
    : ZRVTTonestack(sourceImpedance, loadCapacitance, sampleRate)
{
    // Called here, not in the base constructor, so that start's call to updateCoefficients reaches
    // this class's override.
    start();
}

void FactorizedZRVTTonestackClean::setSettings(double bass, double mids, double treble, double volume)
{
    // Bass at 0.5 is stored as 0.5 / (5.5 - 2.25) ≈ 0.154.
    settings[0] = clampSetting(tapered(bass, 5.5));
    settings[1] = clampSetting(mids);
    settings[2] = clampSetting(treble);
    settings[3] = clampSetting(tapered(volume, 5.5));
    // Comes after all four settings are written, so the published record holds them together.
    publishChange();
}

void FactorizedZRVTTonestackClean::updateCoefficients()
{
    analogCoefficients(sourceImpedance, loadCapacitance, settings[0], settings[1], settings[2], settings[3], analogDen,
                       analogNum);
}

FactorizedZRVTTonestackRhythm::FactorizedZRVTTonestackRhythm(double sourceImpedance, double loadCapacitance,
                                                             double sampleRate)
    : ZRVTTonestack(sourceImpedance, loadCapacitance, sampleRate)
{
    start();
}

void FactorizedZRVTTonestackRhythm::setSettings(double bass, double mids, double treble, double volume)
{
    settings[0] = clampSetting(tapered(bass, 5.5));
    settings[1] = clampSetting(mids);
    settings[2] = clampSetting(treble);
    settings[3] = clampSetting(tapered(volume, 5.5));
    publishChange();
}

void FactorizedZRVTTonestackRhythm::updateCoefficients()
{
    analogCoefficients(sourceImpedance, loadCapacitance, settings[0], settings[1], settings[2], settings[3], analogDen,
                       analogNum);
}

FactorizedZRVTTonestackLead::FactorizedZRVTTonestackLead(double sourceImpedance, double loadCapacitance,
                                                         double sampleRate)
    : ZRVTTonestack(sourceImpedance, loadCapacitance, sampleRate)
{
    start();
}

void FactorizedZRVTTonestackLead::setSettings(double shape, double bass, double mids, double treble, double presence,
                                              double volume)
{
    settings[5] = clampSetting(shape >= 0.5 ? 1.0 : 0.0);
    settings[0] = clampSetting(tapered(bass, 5.5));
    settings[1] = clampSetting(mids);
    settings[2] = clampSetting(treble);
    // Presence at 0.5 gives 0.5 / (3.5 - 1.25) ≈ 0.222.
    settings[3] = clampSetting(tapered(presence, 3.5));
    settings[4] = clampSetting(tapered(volume, 5.5));
    publishChange();
}

void FactorizedZRVTTonestackLead::updateCoefficients()
{
    // The shape setting sits at index 5 but goes last, as h.
    analogCoefficients(sourceImpedance, loadCapacitance, settings[0], settings[1], settings[2], settings[3],
                       settings[4], settings[5], analogDen, analogNum);
}
