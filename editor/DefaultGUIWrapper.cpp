#include "editor/DefaultGUIWrapper.h"

using namespace VSTGUI;

namespace
{
// A white tint over the bars' black.
const CColor kBarTint(255, 255, 255, 16);

// A black bar at rect with its tinted inner bar.
CViewContainer* createBar(const CRect& rect)
{
    CViewContainer* bar = new CViewContainer(rect);
    bar->setBackgroundColor(kBlackCColor);
    CViewContainer* inner = new CViewContainer(CRect(1, 1, rect.getWidth() - 1, 23));
    inner->setBackgroundColor(kBarTint);
    bar->addView(inner);
    return bar;
}
}  // namespace

DefaultGUIWrapper::DefaultGUIWrapper(AudioApplication* application_, ParameterIndexMap* parameterMap_, int width_,
                                     int height_, int border_)
    : AudioApplicationEditor(application_, 4, parameterMap_, 1),
      editorRect(0, 0, width_ + 2 * border_, height_ + 2 * border_ + 46),
      border(border_),
      contentRect(0, 0, width_, height_)
{
    width = static_cast<int32_t>(editorRect.getWidth());
    height = static_cast<int32_t>(editorRect.getHeight());
    clearControls();
}

DefaultGUIWrapper::~DefaultGUIWrapper() {}

void DefaultGUIWrapper::createViews(CFrame* newFrame)
{
    newFrame->setBackgroundColor(kBlackCColor);
    const CCoord w = editorRect.getWidth();
    const CCoord h = editorRect.getHeight();
    CViewContainer* content = new CViewContainer(CRect(border, border + 23, contentRect.getWidth() + border,
                                                       contentRect.getHeight() + border + 23));
    content->setBackgroundColor(kTransparentCColor);
    CViewContainer* topBar = createBar(CRect(0, 0, w, 24));
    CViewContainer* bottomBar = createBar(CRect(0, h - 24, w, h));
    createSlaveViews(content);
    newFrame->addView(content);
    newFrame->addView(topBar);
    newFrame->addView(bottomBar);
    // Knobs follow linear drags (a setting of every editor of the process).
    setKnobMode(VSTGUI::CKnob::kLinearMode);
}

void DefaultGUIWrapper::notify(Observable*, Event) {}
