#ifndef SRC_FILTERS_BILINEARTRANSFORM_H
#define SRC_FILTERS_BILINEARTRANSFORM_H

// Bilinear transform s = K (1 - z^-1) / (1 + z^-1), K = 2 x sampleRate, without prewarping,
// in closed form for orders 0 to 5 (other orders leave the outputs untouched). Analogue arrays
// hold ascending powers of s, digital ones ascending powers of z^-1, order + 1 entries each.
// With `normalize` both digital arrays are divided by the denominator's entry 0. A digital
// denominator whose entry 0 comes out 0 or not finite cannot be realised; the result is then
// the silent filter (denominator {1, 0, ...}, numerator all 0) instead of infinities.
// Allocates nothing.
void bilinearTransform(const double* analogDen, const double* analogNum, double* digitalDen, double* digitalNum,
                       int order, bool normalize, double sampleRate);

#endif
