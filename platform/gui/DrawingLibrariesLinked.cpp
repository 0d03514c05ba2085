// An executable links the drawing libraries: they are there as soon as it runs.
#include "platform/gui/DrawingLibraries.h"

namespace VSTGUI
{
bool drawingLibrariesAvailable()
{
    return true;
}
}  // namespace VSTGUI
