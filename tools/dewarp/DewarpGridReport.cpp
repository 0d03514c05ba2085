// dewarp_grid_report: the property check of the committed grids on many random sections per kind.
//
//   dewarp_grid_report [--sections N] [--seed S] [--list N]
//
// Prints, per kind, the worst and median magnitude error (dB) of the digital section against the
// analogue one, with and without the correction; see PropertyCheck for the measures.
#include "tools/dewarp/DewarpGridTables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace dewarpfit;

// Runs the property check of the committed grids for each kind in turn and prints one summary row
// per kind, optionally followed by the sections where the correction does worst.
int main(int argc, char** argv)
{
    PropertyCheck check;
    // Raises the sample count from the PropertyCheck default to 20000 sections per kind;
    // --sections is clamped to at least 1.
    check.sections = 20000;
    int list = 0;
    for (int i = 1; i < argc; ++i)
    {
        // An unknown argument, or an option given as the last argument with no value after it,
        // prints the usage and ends with status 2.
        if (!std::strcmp(argv[i], "--sections") && i + 1 < argc)
            check.sections = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            check.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--list") && i + 1 < argc)
            list = std::atoi(argv[++i]);
        else
        {
            std::fprintf(stderr, "usage: %s [--sections N] [--seed S] [--list N]\n", argv[0]);
            return 2;
        }
    }
    const auto tables = committedGridTables();
    std::printf("%d random sections per kind, seed %llu, fs %.0f Hz\n", check.sections, check.seed,
                check.sampleRate);
    std::printf("max |dB error| over fs/10000 .. %.2f fs, and rms dB error over the fit band\n", check.bandTop);
    std::printf("%-7s %12s %12s %12s %12s | %10s %10s %10s %10s | %s\n", "kind", "worst plain", "worst corr",
                "median plain", "median corr", "rms plain", "rms corr", "rmsmed pl", "rmsmed co", "corr>plain");
    for (const GridTables& t : tables)
    {
        const std::vector<PropertySample> s = propertySamples(t, check);
        std::vector<double> wp, wc, rp, rc;
        int worse = 0;
        for (const PropertySample& p : s)
        {
            wp.push_back(p.worstPlain);
            wc.push_back(p.worstCorrected);
            rp.push_back(p.rmsPlain);
            rc.push_back(p.rmsCorrected);
            // Counts the sections whose corrected worst-band error exceeds the plain bilinear
            // transform's; ties do not count.
            worse += p.worstCorrected > p.worstPlain;
        }
        // Takes its vector by value because nth_element reorders it; for an even count it returns
        // the upper of the two middle values, e.g. index 2 of four.
        auto median = [](std::vector<double> v) {
            std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        // Dereferences max_element directly, so it relies on the sample vector not being empty.
        auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
        std::printf("%-7s %12.4f %12.4f %12.4f %12.4f | %10.4f %10.4f %10.4f %10.4f | %d\n", kindName(t.layout.kind),
                    worst(wp), worst(wc), median(wp), median(wc), worst(rp), worst(rc), median(rp), median(rc), worse);
        if (list > 0)
        {
            // The sections whose correction loses most against the plain transform (rms measure).
            std::vector<PropertySample> sorted = s;
            // Sorts by descending rmsCorrected minus rmsPlain, so the first entries are the
            // sections where the correction loses most, or gains least.
            std::sort(sorted.begin(), sorted.end(), [](const PropertySample& a, const PropertySample& b) {
                return a.rmsCorrected - a.rmsPlain > b.rmsCorrected - b.rmsPlain;
            });
            // A list longer than the samples is capped at their count; zero or a negative value
            // prints nothing here.
            for (int i = 0; i < list && i < int(sorted.size()); ++i)
            {
                const PropertySample& p = sorted[std::size_t(i)];
                std::printf("    u %.4f level %7.3f z %.4f q %.4f: worst %.4f -> %.4f, rms %.4f -> %.4f\n", p.cell.u,
                            p.cell.level, p.cell.z, p.cell.q, p.worstPlain, p.worstCorrected, p.rmsPlain,
                            p.rmsCorrected);
            }
        }
    }
    return 0;
}
