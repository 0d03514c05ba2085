// Zorvat's construction results: one engine as the effect builds it (every stage solves its range
// and tables; the second engine finds the same ones).
#include "guitaramp/ZRVT.h"
#include "tools/precompute/Precompute.h"

int main(int argc, char** argv)
{
    return runPrecompute(argc, argv, [] { ZRVT engine(176400.0); });
}
