#pragma once

// The bitmap panels of the three equaliser sections: VOR1EEditor (passive boost-and-cut), RAD5Editor
// (mid-range) and DIV3UEditor (high- and low-pass). Each draws its panel image and places image
// controls on it: a toggle switch for the section's status, filmstrip knobs for continuous
// parameters and filmstrip selectors for stepped ones; control tag i drives the section's
// parameter i. The editor's size is its panel image's.

#include "editor/AudioProcessorEditor.h"

// One image control of a panel.
struct PanelControl
{
    enum Kind
    {
        kSwitch, // OnOffSwitch
        kKnob    // FilmstripKnob (knobs and selectors)
    };

    int tag;
    Kind kind;
    const char* image;
    int x;
    int y;
};

// A section editor drawn from a table: panel image and controls in creation order.
class EqualiserSectionEditor : public AudioProcessorEditor
{
public:
    // The number of pictures stacked in one of the panels' control images (1 for any other name).
    static int picturesIn(const char* image);

    // The panel image as background, the controls of the table in its order, then the current and
    // default values.
    void createViews() override;

    const char* const panelImage;
    const PanelControl* const table;
    const int tableSize;

protected:
    // numControls controls; the size of panelImage (loaded for that and released at once).
    EqualiserSectionEditor(GUIEditorMaster* master, int numControls, ParameterIndexMap* parameterMap, long id,
                           const char* panelImage, const PanelControl* table, int tableSize);
};

class VOR1EEditor : public EqualiserSectionEditor
{
public:
    VOR1EEditor(GUIEditorMaster* master, ParameterIndexMap* parameterMap, long id);
};

class RAD5Editor : public EqualiserSectionEditor
{
public:
    RAD5Editor(GUIEditorMaster* master, ParameterIndexMap* parameterMap, long id);
};

class DIV3UEditor : public EqualiserSectionEditor
{
public:
    DIV3UEditor(GUIEditorMaster* master, ParameterIndexMap* parameterMap, long id);
};
