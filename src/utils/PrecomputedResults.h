#pragma once

// Results of construction steps that depend only on constants, computed when the plug-in is built.
//
// Some engines solve their circuits when they are built: a triode stage searches its range and
// tabulates its transfer curves, an engine settles its capacitors. The results depend only on the
// component values, so the build runs the same construction code once (a generator per product,
// tools/precompute/), records what each step computed and compiles it into the plug-in as constant
// data. A step then first asks for the result the build recorded for its inputs and computes it
// only when there is none: a step given other inputs (a test's stage, another tube) still
// computes, and finds the same bits the build found.
//
// A step names itself and lists, as its key, every input its result depends on (component values,
// and an operating point the step computes cheaply first, which also tells one tube model from
// another); a recorded result matches only the same name and the same key bit for bit. Its values
// are the doubles the step would compute, in the order the step writes them.
//
// Threads: the generated file installs its results when the module is loaded; afterwards they are
// only read, from any thread. The count of computed results is a relaxed atomic that only
// construction touches. A Recording (generators and tests) is for one thread while nothing else
// builds engines.

#include <string>
#include <vector>

// One recorded result: a step's name, its inputs and the values it computed from them.
struct PrecomputedResult
{
    const char* step;
    const double* key;
    int keySize;
    const double* values;
    int valueSize;
};

class PrecomputedResults
{
public:
    // Makes the results the generated file holds the ones find answers from (the file's static
    // initialiser calls it when the module is loaded). Returns true.
    static bool install(const PrecomputedResult* results, int count);

    // How many results are installed.
    static int installedCount();

    // The installed result of `step` for exactly this key, or null (none installed, none that
    // matches, or a Recording running): the step then computes its result itself.
    static const PrecomputedResult* find(const char* step, const std::vector<double>& key);

    // A step that computed its result itself (none was installed for its inputs, or a Recording
    // runs) says so once it has, before it offers it: what computedCount counts is the work the
    // installed results are there to spare. Construction only; any thread.
    static void computed();
    // How many results the steps of this module computed themselves since it was loaded.
    static long computedCount();

    // True while a Recording runs: a step that computed its result hands it over with offer.
    static bool recording();
    // Adds the result to the running Recording (nothing without one).
    static void offer(const char* step, const std::vector<double>& key, const std::vector<double>& values);

    // Every result the steps compute while it lives, in the order they were first computed (a
    // result offered again for the same key is kept once). While it lives, find answers nothing,
    // so that every step computes.
    class Recording
    {
    public:
        struct Entry
        {
            std::string step;
            std::vector<double> key;
            std::vector<double> values;
        };

        Recording();
        ~Recording();
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

        const std::vector<Entry>& entries() const { return recorded; }
        // How many results were offered while it lived, a result offered again counted again.
        int offered() const { return offers; }
        // False when a step gave two different results for the same key: then its key misses
        // an input, and no result of this Recording may be installed.
        bool consistent() const { return !conflicting; }

        // Writes the entries as a C++ source file that installs them when its module is loaded;
        // `generator` names the program that wrote it. False when the file cannot be written.
        bool writeSource(const std::string& path, const std::string& generator) const;

    private:
        friend class PrecomputedResults;
        std::vector<Entry> recorded;
        int offers = 0;
        bool conflicting = false;
    };
};

// Reads a recorded result's values in the order the step wrote them. A step checks with has()
// that the values it is about to read are there before it reads them.
class PrecomputedReader
{
public:
    explicit PrecomputedReader(const PrecomputedResult& result) : values(result.values), left(result.valueSize) {}

    // Whether n more values are there to read.
    bool has(int n) const { return n >= 0 && n <= left; }
    // Values still unread.
    int remaining() const { return left; }
    // The next value (there must be one).
    double next()
    {
        --left;
        return *values++;
    }
    // The next n values (there must be n), read in place: they stay where the generated file
    // keeps them, for as long as the module is loaded.
    const double* take(int n)
    {
        const double* start = values;
        values += n;
        left -= n;
        return start;
    }

private:
    const double* values;
    int left;
};
