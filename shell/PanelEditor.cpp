/*
 * Turns a layout table into a running bitmap editor. open loads the panel and control bitmaps and
 * builds a frame holding two placeholders, the version label and one control per table row;
 * controlByParameter records which control shows each parameter index. Values the effect reports
 * through setParameter are parked in pendingValues with one bit in pendingMask, and idle draws
 * them through applyPendingValues. User edits come back through valueChanged as automation.
 * switchPanel swaps the background and the visible controls, and close clears every pointer into
 * the frame before releasing it, so showValue and the lookups return early while closed.
 */
#include "shell/PanelEditor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/vst/AudioEffect.h"

using namespace VSTGUI;

namespace
{
// A value a control can show: 0..1, NaN as 0.
float normalised(float value)
{
    // The negated comparison also catches NaN, because every comparison with NaN is false. For
    // example, NaN and -0.3 both give 0, and 1.7 gives 1.
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Entry of a menu of n entries for a normalised value: int(n v), at most n - 1.
int32 menuEntryOf(float value, int32 n)
{
    // Example: n = 4 and v = 0.6 give int(2.4) = 2. v = 1 gives 4, which the clamp below turns
    // into entry 3.
    int32 k = static_cast<int32>(static_cast<float>(n) * normalised(value));
    if (k >= n)
        k = n - 1;
    return k;
}
}  // namespace

PanelEditor::PanelEditor(void* effect, const PanelLayout& layout)
    : AEffGUIEditor(effect),
      layout(layout),
      controlByParameter(static_cast<size_t>(layout.numParameters), nullptr),
      pendingValues(new std::atomic<float>[static_cast<size_t>(layout.numParameters)])
{
    for (int i = 0; i < layout.numParameters; ++i)
        pendingValues[static_cast<size_t>(i)].store(0.0f, std::memory_order_relaxed);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<std::int16_t>(layout.height);
    rect.right = static_cast<std::int16_t>(layout.width);
}

PanelEditor::~PanelEditor()
{
    close();
    // The panel images outlive close and are reused by later opens, so they are released only
    // here, and only when both had loaded.
    if (panelImagesLoaded)
    {
        frontPanelImage->forget();
        backPanelImage->forget();
    }
}

bool PanelEditor::loadPanelImages()
{
    if (panelImagesLoaded)
        return true;
    // Both bitmaps are created before either is checked, so a failure can release both at once.
    backPanelImage = new CBitmap(CResourceDescription(layout.backPanelImage));
    frontPanelImage = new CBitmap(CResourceDescription(layout.frontPanelImage));
    if (backPanelImage->isLoaded() && frontPanelImage->isLoaded())
    {
        panelImagesLoaded = true;
        return true;
    }
    // Tried again at the next open (the file may come back).
    backPanelImage->forget();
    frontPanelImage->forget();
    // Nulling them makes the getters answer null and lets the next open load them again.
    backPanelImage = frontPanelImage = nullptr;
    return false;
}

// Linear search with the first matching name winning. Rows without an image, such as menus, pass
// null and get null.
CBitmap* PanelEditor::imageNamed(const std::vector<LoadedImage>& images, const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const LoadedImage& image : images)
        if (std::strcmp(image.name, name) == 0)
            return image.bitmap;
    return nullptr;
}

bool PanelEditor::isOnPanel(const PanelControl& row, bool front) const
{
    // kBoth rows show on both panels. Other rows show only on the panel named by their face.
    return row.face == PanelControl::kBoth || (row.face == PanelControl::kFront) == front;
}

CControl* PanelEditor::createControl(const PanelControl& row, const std::vector<LoadedImage>& images)
{
    CBitmap* image = imageNamed(images, row.image);
    const CCoord width = image != nullptr ? image->getWidth() : row.width;
    // One picture of the filmstrip: a 99-frame knob strip 4950 pixels high gives a 50-pixel
    // control. A frame count of 0 or less counts as 1.
    const CCoord height = image != nullptr ? image->getHeight() / (row.frames > 0 ? row.frames : 1) : row.height;
    // Example: y = 200 and height 50 give a top of 150.
    const CCoord top = row.anchor == PanelControl::kBottomLeft ? row.y - height : row.y;
    const CRect size(row.x, top, row.x + width, top + height);
    switch (row.kind)
    {
    case PanelControl::kKnob:
        return new CAnimKnob(size, this, row.tag, row.frames, height, image, CPoint(0, 0));
    case PanelControl::kButton:
        return new COnOffButton(size, this, row.tag, image, 0);
    case PanelControl::kSelector:
        return new CHorizontalSwitch(size, this, row.tag, row.frames, height, row.frames, image, CPoint(0, 0));
    case PanelControl::kFader:
    {
        CBitmap* handle = imageNamed(images, row.handle);
        // The handle's left edge travels from x to x + body width - handle width - 1. For example,
        // x = 10, a 100-pixel body and a 20-pixel handle give 89. Both images must have loaded.
        const int32 maxPosition = static_cast<int32>(row.x + image->getWidth() - handle->getWidth() - 1);
        return new CHorizontalSlider(size, this, row.tag, static_cast<int32>(row.x), maxPosition, handle, image,
                                     CPoint(0, 0), CHorizontalSlider::kLeft);
    }
    case PanelControl::kMenu:
    {
        COptionMenu* menu = new COptionMenu(size, this, row.tag);
        menu->setBackColor(kTransparentCColor);
        menu->setFrameColor(kTransparentCColor);
        for (int i = 0; i < row.numEntries; ++i)
            menu->addEntry(row.entries[i]);
        return menu;
    }
    case PanelControl::kMeter:
        return new CMovieBitmap(size, this, row.tag, row.frames, height, image, CPoint(0, 0));
    }
    return nullptr;
}

bool PanelEditor::open(void* parentWindow)
{
    // Opening an open editor rebuilds everything from scratch.
    if (frame != nullptr)
        close();
    // Values reported from here on are shown; everything before is read afresh below.
    pendingMask.store(0, std::memory_order_release);

    std::vector<LoadedImage> images;
    auto loadControlImages = [&]() {
        for (const char* name : layout.controlImages)
            images.push_back(LoadedImage{name, new CBitmap(CResourceDescription(name))});
    };
    bool panelsReady;
    // loadPanelImages returns at once after the first successful open, so this order matters only
    // until then.
    if (layout.panelImagesFirst)
    {
        panelsReady = loadPanelImages();
        loadControlImages();
    }
    else
    {
        loadControlImages();
        panelsReady = loadPanelImages();
    }
    // Every image must be loaded. Once one fails, the rest are not checked.
    bool imagesReady = panelsReady;
    for (const LoadedImage& image : images)
        imagesReady = imagesReady && image.bitmap->isLoaded();
    if (!imagesReady)
    {
        // A frame without its pictures would be empty or of no size: the host hears that the
        // editor did not open, and a later open tries again.
        std::fprintf(stderr, "editor: an image is missing from the plug-in's resources, editor not opened\n");
        // Panel images that did load stay loaded and are reused on the next attempt.
        for (const LoadedImage& image : images)
            image.bitmap->forget();
        return false;
    }

    // The frame takes its size from the front panel picture, not from the layout's width and
    // height.
    CFrame* newFrame = new CFrame(CRect(0, 0, frontPanelImage->getWidth(), frontPanelImage->getHeight()),
                                  parentWindow, this);

    const CRect whole(0, 0, layout.width, layout.height);
    // Each placeholder is an imageless full-size view with tag -1, reachable only through a 1x1
    // mouse area. switchPanel keeps exactly one of them, the shown panel's, in the frame.
    frontPlaceholder = new CAnimKnob(whole, this, -1, 1, layout.height, nullptr, CPoint(0, 0));
    backPlaceholder = new CAnimKnob(whole, this, -1, 1, layout.height, nullptr, CPoint(0, 0));
    for (CAnimKnob* placeholder : {frontPlaceholder, backPlaceholder})
    {
        placeholder->setMouseableArea(CRect(0, 0, 1, 1));
        newFrame->addView(placeholder);
    }

    // No listener is given, so label changes never reach valueChanged.
    versionLabel = new CTextLabel(layout.label.rect, nullptr, nullptr, 0);
    versionLabel->setText(layout.label.text);
    versionLabel->setFont(layout.label.font);
    versionLabel->setBackColor(kTransparentCColor);
    versionLabel->setFrameColor(kTransparentCColor);
    if (layout.label.hasFontColor)
        versionLabel->setFontColor(layout.label.fontColor);
    newFrame->addView(versionLabel);

    AudioEffect* target = effect;
    // Every entry starts null and entry i is filled with row i below.
    created.assign(layout.controls.size(), nullptr);
    for (size_t row = 0; row < layout.controls.size(); ++row)
    {
        const PanelControl& spec = layout.controls[row];
        CControl* control = createControl(spec, images);
        if (spec.tag == kPanelSwitchTag)
        {
            // 0 stands for the front panel and 1 for the back.
            if (layout.panelSwitchShowsPanel)
                control->setValue(frontPanelShown ? 0.0f : 1.0f);
        }
        else if (spec.tag >= 0 && spec.tag < layout.numParameters)
        {
            // Without an effect, parameter controls start at 0.
            const float value = target != nullptr ? target->getParameter(spec.tag) : 0.0f;
            if (spec.kind == PanelControl::kMenu)
                static_cast<COptionMenu*>(control)->setCurrent(menuEntryOf(value, spec.numEntries));
            else
                control->setValue(normalised(value));
        }
        if (spec.hasMouseArea)
        {
            CRect area = spec.mouseArea;
            // Example: a control at (100, 40) with area (25, 25, 75, 75) takes the mouse on (125,
            // 65, 175, 115).
            if (layout.mouseAreasRelative)
                area.offset(control->getViewSize().left, control->getViewSize().top);
            control->setMouseableArea(area);
        }
        if (spec.kind == PanelControl::kFader)
        {
            CHorizontalSlider* fader = static_cast<CHorizontalSlider*>(control);
            fader->setOffsetHandle(CPoint(0, 1));
            fader->setFreeClick(false);
        }
        // A negative default, the table's own default, leaves the kit's default in place.
        if (spec.defaultValue >= 0.0f)
            control->setDefaultValue(spec.defaultValue);
        created[row] = control;
        newFrame->addView(control);
    }

    setKnobMode(CKnob::kLinearMode);
    // Drops the reference taken when each image was loaded for this open.
    for (const LoadedImage& image : images)
        image.bitmap->forget();

    // If two rows share a parameter tag, the later row wins here, while controlWithTag returns the
    // earlier one.
    for (size_t row = 0; row < layout.controls.size(); ++row)
    {
        const int32 tag = layout.controls[row].tag;
        if (tag >= 0 && tag < layout.numParameters)
            controlByParameter[static_cast<size_t>(tag)] = created[row];
    }
    // Set before showValue, which does nothing while frame is null.
    frame = newFrame;
    // Reads every parameter again, covering the reports dropped when pendingMask was cleared
    // above.
    for (int index = 0; index < layout.numParameters; ++index)
        showValue(index, target != nullptr ? target->getParameter(index) : 0.0f);
    // Restores whichever panel was shown before the last close. This also removes the other
    // panel's placeholder from the frame.
    switchPanel(frontPanelShown);
    AEffGUIEditor::open(parentWindow);
    return true;
}

void PanelEditor::close()
{
    if (frame == nullptr)
    {
        // A host may close an editor it never opened.
        AEffGUIEditor::close();
        return;
    }
    // The size is kept and the entries are nulled, so switchPanel and controlWithTag find no
    // controls.
    created.assign(created.size(), nullptr);
    versionLabel = nullptr;
    for (CControl*& control : controlByParameter)
        control = nullptr;
    // The frame holds the placeholder of the panel shown; the other one is the editor's own.
    for (CAnimKnob* placeholder : {frontPlaceholder, backPlaceholder})
        if (!placeholder->isAttached())
            placeholder->forget();
    frontPlaceholder = backPlaceholder = nullptr;
    CFrame* leaving = frame;
    // Cleared before the release, so any editor call made while the views are torn down finds the
    // editor closed.
    frame = nullptr;
    leaving->forget();
    AEffGUIEditor::close();
}

void PanelEditor::idle()
{
    if (frame == nullptr)
        return;
    // Values are applied before the base idle so that its redraw already includes them.
    applyPendingValues();
    AEffGUIEditor::idle();
}

void PanelEditor::setParameter(VstInt32 index, float value)
{
    // The kMaxParameters bound keeps the shift below within the 64-bit mask.
    if (index < 0 || index >= layout.numParameters || index >= kMaxParameters)
        return;
    pendingValues[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
    // The value is stored before its bit is published with release order, so the acquire exchange
    // in applyPendingValues sees it. Two reports before one idle leave only the later value.
    pendingMask.fetch_or(std::uint64_t{1} << index, std::memory_order_release);
}

void PanelEditor::applyPendingValues()
{
    // Takes and clears every bit at once. A report arriving during the loop sets its bit again for
    // the next idle.
    std::uint64_t mask = pendingMask.exchange(0, std::memory_order_acquire);
    // Stops after the highest set bit. For example, mask 0b101 shows indices 0 and 2.
    for (int index = 0; mask != 0; ++index, mask >>= 1)
        if ((mask & 1u) != 0)
            showValue(index, pendingValues[static_cast<size_t>(index)].load(std::memory_order_relaxed));
}

void PanelEditor::showValue(int index, float value)
{
    if (frame == nullptr || index < 0 || index >= layout.numParameters)
        return;
    CControl* control = controlByParameter[static_cast<size_t>(index)];
    if (control == nullptr)
        return;
    if (COptionMenu* menu = dynamic_cast<COptionMenu*>(control))
        menu->setCurrent(menuEntryOf(value, menu->getNbEntries()));
    else
        control->setValue(normalised(value));
}

void PanelEditor::valueChanged(CControl* control)
{
    if (control == nullptr)
        return;
    const int32 tag = control->getTag();
    if (tag == kPanelSwitchTag)
    {
        // switchPanel gets the new state first, and the flag follows.
        switchPanel(!frontPanelShown);
        frontPanelShown = !frontPanelShown;
        return;
    }
    if (tag < 0 || tag >= layout.numParameters)
    {
        otherControlChanged(control);
        return;
    }
    if (effect == nullptr)
        return;
    if (COptionMenu* menu = dynamic_cast<COptionMenu*>(control))
    {
        const int32 entries = menu->getNbEntries();
        if (entries > 0)
            effect->setParameterAutomated(
                tag, static_cast<float>(menu->getCurrentIndex()) / static_cast<float>(entries));
        return;
    }
    effect->setParameterAutomated(tag, control->getValue());
}

void PanelEditor::switchPanel(bool front)
{
    if (frame == nullptr)
        return;
    frame->setBackground(front ? frontPanelImage : backPanelImage);
    for (size_t row = 0; row < layout.controls.size(); ++row)
        if (created[row] != nullptr)
            created[row]->setVisible(isOnPanel(layout.controls[row], front));
    // The version label shows on the back panel only.
    versionLabel->setVisible(!front);
    // Passing false keeps the removed placeholder alive, and close releases whichever one is not
    // attached.
    frame->removeView(front ? backPlaceholder : frontPlaceholder, false);
    frame->addView(front ? frontPlaceholder : backPlaceholder);
}

CControl* PanelEditor::controlOf(int index) const
{
    if (frame == nullptr || index < 0 || index >= layout.numParameters)
        return nullptr;
    return controlByParameter[static_cast<size_t>(index)];
}

CControl* PanelEditor::controlWithTag(int32 tag) const
{
    if (frame == nullptr)
        return nullptr;
    // Returns the first row with the tag, so the panel switch is found with 1000.
    for (size_t row = 0; row < layout.controls.size(); ++row)
        if (layout.controls[row].tag == tag)
            return created[row];
    return nullptr;
}
