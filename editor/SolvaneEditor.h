#pragma once

// The equaliser's editor: the window (DefaultGUIWrapper, content area 890 x 489 with a border of 1)
// and its four section panels, RAD-5 at (0, 0), VOR-1E at (0, 123), DIV-3U at (0, 367) and the tube
// stage at (665, 256), each given its section's two channel instances and added with its index map.

#include "application/ApplicationEditorInterface.h"
#include "dsp/AudioComponents.h"

class AudioApplication;

// The processors of each section, left channel first; a null entry is left out of its panel.
struct SolvaneSectionProcessors
{
    ParametricComponent* rad5[2];
    ParametricComponent* vor1e[2];
    ParametricComponent* div3u[2];
    ParametricComponent* tubeStage[2];
};

// A new editor for application (which owns it): the window registers application as its observer;
// the caller registers the window with the application.
ApplicationEditorInterface* createSolvaneEditor(AudioApplication* application,
                                                const SolvaneSectionProcessors& processors);
