#pragma once
// The kinds of menu element that list and page: a menu with one selected
// child, an item folder that shows its children one by one, the element of
// such a folder, and an entry that runs logic when chosen.
#include "CTessel/RGX/OperatorMenu/GUIParent.h"

// Logic type "GUIMenu": its name and tag, and the selected child's tag and
// name blinking below.
class GUIMenu : public GUIElement {
public:
    static constexpr s64 kNoDefault = -0x7FFFFFFFFFFFFFFFLL - 1;

    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The tag text is the "tag" property widened.
    void SetTag() override;
    TSUcs2 GetTag() override { return m_Tag; }
    // Attaches, then has its own children attach ("Childs").
    void Onparent(const Focus& focus) override;
    // Takes focus; a default of 0 or more selects that child (the last one
    // when there are fewer).
    void TakeFocus() override;
    // The selected child takes focus; refused without children.
    bool Enter() override;
    bool Left() override;
    bool Right() override;
    bool Back() override { return BackToParent(); }
    void Render(GUIDisplay& display) override;
    int GetAct() override { return m_Act; }

    void Settag(const TSStr& v) { m_TagText = v; }
    const TSStr& Gettag() const { return m_TagText; }
    void Setdefault(const s64& v) { m_Default = v; }
    s64 Getdefault() const { return m_Default; }

    TSStr m_TagText;
    s64 m_Default = kNoDefault;
    s32 m_Act = 0;
};

// Logic type "GUIItemFolder": never holds the focus itself; its selected
// child does, and Left and Right page to the neighbours.
class GUIItemFolder : public GUIMenu {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    // The selected child takes focus (the default is not applied: the
    // folder keeps its page between visits), then "focused".
    void TakeFocus() override;
    bool Left() override;
    bool Right() override;
    // A child going back lands on the folder's parent.
    void FocusBack(GUIParent* child) override;
};

// Logic type "GUIFolderElement": one page of an item folder.
class GUIFolderElement : public GUIElement {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    bool Enter() override { return true; }
    // The parent pages (in an item folder, to the neighbour).
    bool Left() override { return m_Parent ? m_Parent->Left() : false; }
    bool Right() override { return m_Parent ? m_Parent->Right() : false; }
    bool Back() override { return BackToParent(); }
    // "<page>-<pages> : <name>".
    void Render(GUIDisplay& display) override;
};

// Logic type "GUIEntry": a menu line that emits "activated" when chosen and
// leaves the focus with its menu.
class GUIEntry : public GUIElement {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    void TakeFocus() override { EmitVoid(SignalactivatedIndex); }
    // Two blanks and the menu's selected index in two digits.
    TSUcs2 GetTag() override;

    static unsigned SignalactivatedIndex;
};
