// The GUI kit as the editors include it: every class of both API flavours.
#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFileSelector.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CView.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Editors.h"
#include "platform/gui/GuiBase.h"
#include "platform/gui/PluginBundle.h"
