#include "tools/vstvalidate/Tests.h"

namespace vstvalidate
{
// The editor's turn: opened into a parent X11 window (under Xvfb in CI), idled, closed and
// opened again. It needs a window to open the editor into, which the offline host does not
// make yet; until it does, a plug-in with an editor is reported as not run here.
void testEditor(Context& context, Outcome& outcome)
{
    setPhase("loading the plug-in");
    Instance instance(context.settings);
    if (!instance->hasFlag(effFlagsHasEditor))
    {
        outcome.skip("the plug-in has no editor");
        return;
    }
    outcome.skip("not run: opening an editor needs a parent window from the offline host, which it cannot make yet");
}
} // namespace vstvalidate
