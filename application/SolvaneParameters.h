#pragma once

// The equaliser's 25 host parameters and the values the application derives from them.

#include "application/Parameter.h"

// Number of host parameters.
constexpr int solvaneParameterCount = 25;

// A new parameter object for host index 0..24 (owned by the caller), at its own default value;
// null for any other index. Continuous parameters print with two decimals through one linear
// segment; stepped ones name their steps.
Parameter<float>* createSolvaneParameter(int index);

// Step of a two-step normalised value: 0 below 0.5, 1 from 0.5 up (NaN gives 0).
int twoStepOf(float value);

// Linear gain of a level parameter: 10^(dB / 20) of its plain value, the exponent formed in single
// precision and the result rounded to single precision; 1 without a parameter or when that is not
// finite.
double levelGainOf(const Parameter<float>* level);
