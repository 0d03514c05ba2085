// Dovrel's construction results: the charged pair of engines every effect copies (each stage's
// tables, then both engines' charge).
#include "pedals/dovrel/DVRL.h"
#include "tools/precompute/Precompute.h"

int main(int argc, char** argv)
{
    return runPrecompute(argc, argv, [] { DVRL::chargedLeft(); });
}
