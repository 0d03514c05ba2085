// Construction time of an effect instance's output tubes, as a host scanning plug-ins pays it: the
// two pentode pairs (left and right, 12 stages) of the first instance in a process, which solves
// the six distinct stages into tables, and of later instances, which find them; and for
// comparison the 12 stages solved without sharing. Prints milliseconds; one run per process, so
// that the first instance really is the first.

#include "poweramp/tubes/PentodePair.h"

#include <chrono>
#include <cstdio>

namespace
{
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double instance()
{
    const auto start = std::chrono::steady_clock::now();
    QLLNPentodePair left(GC6L6, -45.0, -1.020117, 44100.0), right(GC6L6, -45.0, -1.020117, 44100.0);
    return millisecondsSince(start);
}
} // namespace

int main()
{
    const double first = instance();
    const double second = instance();
    const double third = instance();

    // Every stage of both pairs solved on its own (models copied, so nothing is shared).
    const PentodeModel* tubes[] = {&pentodeModelEL34_A, &pentodeModelEL34_B, &pentodeModel6L6_A,
                                   &pentodeModel6L6_B,  &pentodeModelKT88_A, &pentodeModelKT88_B};
    const auto start = std::chrono::steady_clock::now();
    for (int channel = 0; channel < 2; ++channel)
        for (const PentodeModel* tube : tubes)
        {
            const PentodeModel copy = *tube;
            PushPullPentodeStage stage(copy, QLLNPentodePair::stageComponents, 44100.0);
        }
    const double unshared = millisecondsSince(start);

    std::printf("first instance (solves 6 stages): %.1f ms\n", first);
    std::printf("later instances (tables shared): %.2f ms, %.2f ms\n", second, third);
    std::printf("12 stages without sharing: %.1f ms\n", unshared);
    return 0;
}
