/*
 * Builds the equaliser window and fills it with four section panels. Each panel is created without
 * a frame or listener; placeSlave then gives it its section's processors and its position, and
 * only after that adds it to the window with its index map.
 */
#include "editor/SolvaneEditor.h"

#include "application/ParameterIndexMap.h"
#include "editor/DefaultGUIWrapper.h"
#include "editor/EqualiserEditors.h"

namespace
{
void placeSlave(DefaultGUIWrapper* window, AudioProcessorEditor* slave, ParametricComponent* const (&processors)[2],
                int x, int y, ParameterIndexMap& map)
{
    // Null entries are skipped, so a section given one processor ends up with a one-entry list.
    for (ParametricComponent* processor : processors)
        if (processor != nullptr)
            slave->processors.add(processor);
    slave->x = x;
    slave->y = y;
    window->addSlave(slave, &map);
}
}  // namespace

ApplicationEditorInterface* createSolvaneEditor(AudioApplication* application, const SolvaneSectionProcessors& processors)
{
    DefaultGUIWrapper* window = new DefaultGUIWrapper(application, &applicationParameterMap(), 890, 489, 1);
    placeSlave(window, new RAD5Editor(nullptr, nullptr, -1), processors.rad5, 0, 0, rad5ParameterMap());
    placeSlave(window, new VOR1EEditor(nullptr, nullptr, -1), processors.vor1e, 0, 123, vor1eParameterMap());
    placeSlave(window, new DIV3UEditor(nullptr, nullptr, -1), processors.div3u, 0, 367, div3uParameterMap());
    placeSlave(window, new TubeStageEditor(nullptr, nullptr, -1), processors.tubeStage, 665, 256,
               tubeStageParameterMap());
    return window;
}
