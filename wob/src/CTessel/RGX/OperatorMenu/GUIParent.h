#pragma once
// The operator menu's tree. Every node is a logic object wired by the
// table's description: a parent's "Childs" signal carries a Focus naming the
// parent to the "parent" slots of its children (usually through the focus
// routing nodes), and each child that receives it attaches itself. Exactly
// one node of the tree, the menu's focused element, takes the presses and
// draws; focus moves down by TakeFocus and back up by FocusBack.
#include "CTessel/Common/TSTarget.h"
#include "qe/Array.h"

class GUIDisplay;
class GUIElement;
class GUIParent;
class OperatorMenu;

// The payload of every "Focus" slot and signal: the sender, which receivers
// attach to, and a word every sender sets to 0 and no receiver reads.
struct Focus {
    static constexpr const char* kTypeText = "Focus";
    GUIParent* parent = nullptr;
    s64 reserved = 0;
};

// Counts the calls of one kind nested inside each other; a description whose
// tree leads back into itself would otherwise recurse without end.
class GUIDepthGuard {
public:
    static constexpr int kMaxDepth = 64;
    explicit GUIDepthGuard(int& depth) : m_Depth(depth) { ++m_Depth; }
    ~GUIDepthGuard() { --m_Depth; }
    GUIDepthGuard(const GUIDepthGuard&) = delete;
    GUIDepthGuard& operator=(const GUIDepthGuard&) = delete;
    // True past the limit; `what` is reported with the object's name.
    bool Refused(const TSTarget& object, const char* what) const;

private:
    int& m_Depth;
};

// Logic type "GUIParent": the base of the menu and of every element.
class GUIParent : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // The tag is made before anything attaches.
    void PreInitialize() override { SetTag(); }

    virtual void SetTag() { m_Tag.Clear(); }
    virtual TSUcs2 GetTag() { return m_Tag; }
    // This element becomes the focused one, then "focused".
    virtual void TakeFocus();
    virtual bool Enter() {
        TakeFocus();
        return true;
    }
    virtual bool Left() { return false; }
    virtual bool Right() { return false; }
    virtual bool Back() { return false; }
    virtual void Render(GUIDisplay&) {}
    virtual void Idle() {}
    virtual void AddChild(GUIElement* child) { m_Childs.add(child); }
    // A child went back: this element takes the focus again, silently.
    virtual void FocusBack(GUIParent* child);
    // The selected child's index (a menu's); 0 here.
    virtual int GetAct() { return 0; }

    // The table's operator menu (the first of its type), null when none.
    OperatorMenu* Menu() const;
    int ChildCount() const { return m_Childs.count; }
    GUIElement* Child(int i) const { return i >= 0 && i < m_Childs.count ? m_Childs[i] : nullptr; }

    // Signal numbers, the same in every derived type.
    static constexpr unsigned kSignalFocused = 0;
    static constexpr unsigned kSignalIdle = 1;
    static constexpr unsigned kSignalChilds = 2;

    TSUcs2 m_Tag;
    Qe::DynamicArray<GUIElement*> m_Childs;

protected:
    // "Childs" with this element as the parent.
    void EmitChilds();

private:
    void SlotHandlersetFocus(const s64&) { TakeFocus(); }
};

// Logic type "GUIElement": an element below the root, with its display name
// (a key of the table's string tables) and the parent it attached to.
class GUIElement : public GUIParent {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    // Registers the name with the host. An element the menu initialised
    // before it keeps the parent it was given then.
    void Initialize() override;
    // The parent's tag, two blanks and the parent's selected index in two
    // digits; empty without a parent.
    TSUcs2 GetTag() override;
    // Attaches to the payload's parent.
    virtual void Onparent(const Focus& focus);

    void SetEntryName(const TSStr& v) { m_EntryName = v; }
    const TSStr& GetEntryName() const { return m_EntryName; }

    TSStr m_EntryName;
    GUIParent* m_Parent = nullptr;

protected:
    // Back to the parent (FocusBack with this element); true.
    bool BackToParent();

private:
    void SlotHandlerparent(const Focus& focus) { Onparent(focus); }
};
