#pragma once

// Window functions and the windowed-sinc low-pass design of the FIR oversampler.

// Window types of generateWindow. D = length - 1, p = the window's parameter.
enum WindowType
{
    windowBartlett = 0,            // triangular
    windowBartlettHann = 1,
    windowBlackman = 2,
    windowBlackmanHarris3 = 3,     // three terms
    windowBlackmanHarris4 = 4,     // four terms
    windowSine = 5,
    windowFlatTop = 6,
    windowGaussian = 7,            // exp(-2*((i - D/2)/(length*p))^2)
    windowHamming = 8,
    windowHammingPeriodic = 9,     // exact coefficients 25/46, 21/46, periodic, divided by 0.54*length
    windowHann = 10,
    windowKaiser = 11,             // I0(pi*p*sqrt(1 - r^2))/I0(pi*p)
    windowLanczos = 12,
    windowRectangular = 13,
    windowRectangularAlternate = 14,
    windowWelch = 15
};

// The modified Bessel function of the first kind and order 0, by its power series
// sum (x/2)^(2k)/(k!)^2, summed until a term is at most 1e-15; +inf where the value overflows
// (|x| above about 713).
double besselI0(double x);

// Writes `length` window values of `type` to out. A window of length 1 holds its value at the
// centre. Types outside 0..15 and lengths below 1 leave out untouched.
void generateWindow(double* out, int length, int type, double parameter);

// Windowed-sinc low-pass of `length` taps: h[i] = sin(2*pi*cutoff*(i - M))/(pi*(i - M)) with
// M = (length - 1)/2, times the window of windowType with parameter 3 (a Kaiser window then has
// beta = 3*pi). cutoff is a fraction of the filter's sample rate (0.25 = a quarter). Not
// normalised. An unknown window type designs with the rectangular window.
void designLowpassFIR(double* out, int length, int windowType, float cutoff);
