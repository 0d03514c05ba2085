// Quillon's construction results: one pentode pair (its six stages, two per tube type, solve their
// ranges and tables; the other channel's pair shares them). The bias and side B's gain the effect
// gives the pair are not among what the tables depend on.
#include "poweramp/tubes/PentodePair.h"
#include "tools/precompute/Precompute.h"

int main(int argc, char** argv)
{
    return runPrecompute(argc, argv, [] { QLLNPentodePair pair(GC6L6, -45.0, -1.0, 44100.0); });
}
