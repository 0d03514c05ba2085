/*
 * Builds the three equaliser section panels from static tables. Each section constructor passes
 * its panel image name, control count and a PanelControl table to EqualiserSectionEditor, whose
 * constructor sizes the editor from the panel image. createViews then sets the background and
 * creates one OnOffSwitch or FilmstripKnob per table entry, in table order, with the entry's tag.
 * A bitmap is shared by every entry that names the same image, and the initial values are set
 * last. picturesIn gives each filmstrip's frame count, which goes with the image and position into
 * the control's rectangle.
 */
#include "editor/EqualiserEditors.h"

#include <cstring>
#include <vector>

#include "editor/OwnControls.h"

using namespace VSTGUI;

namespace
{
// Image names shared by the tables and by picturesIn's list; picturesIn compares contents with
// strcmp, so only the characters have to match.
const char* const kToggle = "MetalToggleSwitch.png";
const char* const kKnobImage = "HalvornKnob.png";
const char* const kSelector5 = "HalvornSelector5.png";
const char* const kSelector6 = "HalvornSelector6.png";
const char* const kSelector7 = "HalvornSelector7.png";
const char* const kSelector11 = "HalvornSelector11.png";

// Tags are the sections' parameter indices (VOR-1E: 0 Status, 1 Hi Boost, 2 Hi Cut, 3 Hi Boost
// Frequency, 4 Hi Cut Frequency, 5 Hi Q, 6 Lo Boost, 7 Lo Cut, 8 Lo Frequency).
const PanelControl vor1eControls[] = {
    {0, PanelControl::kSwitch, kToggle, 157, 167},  {6, PanelControl::kKnob, kKnobImage, 241, 28},
    {7, PanelControl::kKnob, kKnobImage, 342, 28},  {1, PanelControl::kKnob, kKnobImage, 483, 28},
    {2, PanelControl::kKnob, kKnobImage, 582, 28},  {8, PanelControl::kKnob, kSelector6, 274, 134},
    {3, PanelControl::kKnob, kSelector7, 514, 134}, {4, PanelControl::kKnob, kSelector6, 664, 9},
    {5, PanelControl::kKnob, kKnobImage, 412, 153},
};

// RAD-5: 0 Status, 1 Lo Boost, 2 Mid Cut, 3 Hi Boost, 4 Lo Boost Frequency, 5 Mid Cut Frequency,
// 6 Hi Boost Frequency.
const PanelControl rad5Controls[] = {
    {0, PanelControl::kSwitch, kToggle, 61, 43},    {1, PanelControl::kKnob, kKnobImage, 246, 31},
    {4, PanelControl::kKnob, kSelector5, 116, 12},  {2, PanelControl::kKnob, kKnobImage, 470, 31},
    {5, PanelControl::kKnob, kSelector11, 340, 12}, {3, PanelControl::kKnob, kKnobImage, 694, 31},
    {6, PanelControl::kKnob, kSelector5, 564, 12},
};

// DIV-3U: 0 Status, 1 Hi Pass Frequency, 2 Lo Pass Frequency.
const PanelControl div3uControls[] = {
    {0, PanelControl::kSwitch, kToggle, 181, 42},
    {1, PanelControl::kKnob, kSelector11, 272, 11},
    {2, PanelControl::kKnob, kSelector11, 517, 11},
};

// The array length as an int at compile time, so a table's size always matches its entries:
// vor1eControls gives 9.
template <size_t n>
constexpr int countOf(const PanelControl (&)[n])
{
    return static_cast<int>(n);
}
}  // namespace

// A linear search of six names; a null image or an unknown name gives 1, e.g.
// "HalvornSelector11.png" gives 11 and "VOR1EFrontPanel.png" gives 1.
int EqualiserSectionEditor::picturesIn(const char* image)
{
    static const struct
    {
        const char* name;
        int pictures;
    } counts[] = {{kToggle, 2}, {kKnobImage, 99}, {kSelector5, 5}, {kSelector6, 6}, {kSelector7, 7}, {kSelector11, 11}};
    for (const auto& entry : counts)
        if (image != nullptr && std::strcmp(entry.name, image) == 0)
            return entry.pictures;
    return 1;
}

EqualiserSectionEditor::EqualiserSectionEditor(GUIEditorMaster* master_, int numControls,
                                               ParameterIndexMap* parameterMap_, long id_, const char* panelImage_,
                                               const PanelControl* table_, int tableSize_)
    : AudioProcessorEditor(master_, numControls, parameterMap_, id_),
      panelImage(panelImage_),
      table(table_),
      tableSize(tableSize_)
{
    // The panel's size is all the layout needs before the editor opens, which loads the image.
    const CPoint panelSize = CBitmap::sizeOf(CResourceDescription(panelImage));
    // The panel's size is truncated to whole pixels.
    width = static_cast<int32_t>(panelSize.x);
    height = static_cast<int32_t>(panelSize.y);
}

void EqualiserSectionEditor::createViews()
{
    // The false makes the pointer adopt loadImage's reference without adding one, so it is
    // released when createViews returns, after the panel has taken its own.
    SharedPointer<CBitmap> background(loadImage(panelImage), false);
    ViewContainer* panel = createPanel();
    // Without a panel no control is created; the background is still released on return.
    if (panel == nullptr)
        return;
    panel->setBackground(background);
    // Each image is loaded once for all the controls that show it.
    std::vector<CBitmap*> images;
    // A name already loaded yields the same bitmap; a new name is loaded once and appended, and
    // that one reference is released at the end.
    auto imageNamed = [&images](const char* name) {
        for (CBitmap* image : images)
            if (image->getResourceName() == name)
                return image;
        images.push_back(loadImage(name));
        return images.back();
    };
    for (int i = 0; i < tableSize; ++i)
    {
        const PanelControl& entry = table[i];
        CBitmap* image = imageNamed(entry.image);
        // The rectangle comes from the entry's position, the bitmap and its frame count, e.g. 11
        // for a kSelector11 entry.
        const CRect rect = imageControlRect(entry.x, entry.y, image, picturesIn(entry.image));
        // Only kSwitch makes an OnOffSwitch; every other entry, knob or selector, becomes a
        // FilmstripKnob.
        if (entry.kind == PanelControl::kSwitch)
            addControl(panel, new OnOffSwitch(rect, this, entry.tag, image, 0));
        else
            addControl(panel, new FilmstripKnob(rect, this, entry.tag, image, CPoint(0, 0)));
    }
    // Runs after the loop, so every control of the table exists when the values are set.
    setInitialValues();
    // The panel and the controls keep their own references.
    for (CBitmap* image : images)
        image->forget();
}

// Nine controls, one per entry of vor1eControls, whose tags run 0 to 8.
VOR1EEditor::VOR1EEditor(GUIEditorMaster* master_, ParameterIndexMap* parameterMap_, long id_)
    : EqualiserSectionEditor(master_, 9, parameterMap_, id_, "VOR1EFrontPanel.png", vor1eControls,
                             countOf(vor1eControls))
{
}

// Seven controls for the seven entries of rad5Controls, tags 0 to 6.
RAD5Editor::RAD5Editor(GUIEditorMaster* master_, ParameterIndexMap* parameterMap_, long id_)
    : EqualiserSectionEditor(master_, 7, parameterMap_, id_, "RAD5FrontPanel.png", rad5Controls, countOf(rad5Controls))
{
}

// Three controls for div3uControls, tags 0 to 2.
DIV3UEditor::DIV3UEditor(GUIEditorMaster* master_, ParameterIndexMap* parameterMap_, long id_)
    : EqualiserSectionEditor(master_, 3, parameterMap_, id_, "DIV3UFrontPanel.png", div3uControls,
                             countOf(div3uControls))
{
}
