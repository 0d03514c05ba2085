#pragma once

#include "src/utils/Lanes.h"

// One stage of two channel engines on lanes, for a block: its coefficients and its state
// packed at the start (lane 0 from the left engine's stage, lane 1 from the right's, or both
// from the same stage for a channel alone), the state unpacked to the stages at the end.
// Stage holds `coefficients` and `state`, records templated on the lane type, and
// setLastNewtonSteps(int).
template <class Stage>
class LaneStage
{
public:
    LaneStage(Stage& left, Stage& right)
        : coefficients(Lanes::pack<Stage::template Coefficients>(left.coefficients, right.coefficients)),
          state(Lanes::pack<Stage::template State>(left.state, right.state)), stages{&left, &right}
    {
    }

    LaneStage(const LaneStage&) = delete;
    LaneStage& operator=(const LaneStage&) = delete;

    // The state back to the stages, with each lane's Newton steps of its last sample.
    void store(Lanes::Pair steps)
    {
        typename Stage::template State<double> sameStage;
        Lanes::unpack<Stage::template State>(state, stages[0]->state,
                                             stages[1] == stages[0] ? sameStage : stages[1]->state);
        for (int l = 0; l < 2; ++l)
            stages[l]->setLastNewtonSteps(Lanes::countOf(steps, l));
    }

    const typename Stage::template Coefficients<Lanes::Pair> coefficients;
    typename Stage::template State<Lanes::Pair> state;

private:
    Stage* stages[2];
};
