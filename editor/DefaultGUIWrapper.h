#pragma once

// The equaliser's editor window: the application editor that the application builds and the VST
// wrapper opens for the host. The window is a black frame with a top bar and a bottom bar, each 24
// pixels high, and between them the content area in which the section editors (the slaves) place
// their panels.

#include "editor/AudioApplicationEditor.h"

class DefaultGUIWrapper : public AudioApplicationEditor
{
public:
    // The content area is width x height inside a frame border of `border` pixels; the window adds
    // the border on every side and the two bars: (width + 2 border) x (height + 2 border + 46).
    // 4 controls, the map of the window's own controls, editor id 1.
    DefaultGUIWrapper(AudioApplication* application, ParameterIndexMap* parameterMap, int width, int height,
                      int border);
    ~DefaultGUIWrapper() override;

    // Builds the window in frame: black background, the content area with the slaves' panels, the top
    // and the bottom bar; knobs then follow linear drags.
    void createViews(VSTGUI::CFrame* frame) override;
    // The application's events: nothing to do here yet.
    void notify(Observable* source, Event event) override;

    // The whole window (0, 0, W, H).
    VSTGUI::CRect editorRect;
    // Frame border around the content area.
    int border;
    // The content area's size as given: (0, 0, width, height).
    VSTGUI::CRect contentRect;
};
