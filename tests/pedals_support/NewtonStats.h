#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Newton steps per sample of a stage over a signal: the average and the worst.
struct NewtonStats
{
    double average = 0.0;
    int worst = 0;
};

// Runs stage.process over the signal (through prepare(x) first) and gathers lastNewtonSteps().
template <typename Stage, typename Prepare>
NewtonStats newtonStats(Stage& stage, const std::vector<double>& signal, Prepare&& prepare)
{
    long long total = 0;
    NewtonStats stats;
    for (double x : signal)
    {
        stage.process(prepare(x));
        total += stage.lastNewtonSteps();
        stats.worst = std::max(stats.worst, stage.lastNewtonSteps());
    }
    stats.average = signal.empty() ? 0.0 : double(total) / double(signal.size());
    return stats;
}

template <typename Stage>
NewtonStats newtonStats(Stage& stage, const std::vector<double>& signal)
{
    return newtonStats(stage, signal, [](double x) { return x; });
}

// Records the figures as properties of the running test (they land in the XML report) and prints them.
inline void recordNewtonStats(const std::string& key, const NewtonStats& stats)
{
    testing::Test::RecordProperty(key + "_avg", testing::PrintToString(stats.average));
    testing::Test::RecordProperty(key + "_worst", stats.worst);
    std::printf("Newton steps %-48s avg %.3f worst %d\n", key.c_str(), stats.average, stats.worst);
}
