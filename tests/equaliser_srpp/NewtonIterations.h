#pragma once

// Newton iterations per sample of the SRPP circuit, observed from outside: every iteration evaluates the
// plate law twice (lower and upper triode), so a plate model that counts its calls around the real one
// counts the iterations without touching the solver.

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "equaliser/SRPPCircuitModel.h"
#include "equaliser/SRPPModeling.h"

namespace srppreference {

class CountingPlateModel : public TriodePlateCurrentModel
{
public:
    explicit CountingPlateModel(const TriodePlateCurrentModel* model) : inner(model) {}

    const void* getParameters() const override { return inner->getParameters(); }
    double calculatePlateCurrent(double vg, double vk, double vp) const override
    {
        return inner->calculatePlateCurrent(vg, vk, vp);
    }
    double calculatePlateCurrent1stDerivativeByVp(double vg, double vk, double vp) const override
    {
        return inner->calculatePlateCurrent1stDerivativeByVp(vg, vk, vp);
    }
    double calculatePlateCurrent1stDerivativeByVg(double vg, double vk, double vp) const override
    {
        return inner->calculatePlateCurrent1stDerivativeByVg(vg, vk, vp);
    }
    double calculatePlateCurrent1stDerivativeByVk(double vg, double vk, double vp) const override
    {
        return inner->calculatePlateCurrent1stDerivativeByVk(vg, vk, vp);
    }
    void calculatePlateCurrentAndDerivatives(double* ip, double* dIpdVg, double* dIpdVk, double* dIpdVp, double vg,
                                             double vk, double vp) const override
    {
        ++calls;
        inner->calculatePlateCurrentAndDerivatives(ip, dIpdVg, dIpdVk, dIpdVp, vg, vk, vp);
    }

    const TriodePlateCurrentModel* inner;
    mutable long long calls = 0;
};

// Iterations per sample: how many samples took each count, their mean and the largest count.
struct IterationHistogram
{
    std::map<int, long long> samplesByCount;
    double mean = 0.0;
    int largest = 0;
};

// A circuit of one tube type as the tube stage runs it (the type's record and predictor, at its operating
// point), with its plate law counted.
class CountedCircuit
{
public:
    CountedCircuit(int type, double sampleRate)
        : counter(SRPPModeling::tubeType(type).model->plateModel),
          record(*SRPPModeling::tubeType(type).model),
          circuit((record.plateModel = &counter, &record), SRPPModeling::createPredictor(type), SRPPComponents(),
                  sampleRate)
    {
        circuit.setState(SRPPModeling::tubeType(type).initialState);
    }

    // Runs the circuit over the grid voltages x (V).
    IterationHistogram run(const std::vector<double>& x)
    {
        IterationHistogram h;
        long long total = 0;
        for (double sample : x)
        {
            const long long before = counter.calls;
            circuit.process(sample);
            const int count = static_cast<int>((counter.calls - before) / 2);
            ++h.samplesByCount[count];
            total += count;
            h.largest = std::max(h.largest, count);
        }
        h.mean = x.empty() ? 0.0 : double(total) / double(x.size());
        return h;
    }

    CountingPlateModel counter;
    TriodeModel record;
    SRPPCircuitModel circuit;
};

} // namespace srppreference
