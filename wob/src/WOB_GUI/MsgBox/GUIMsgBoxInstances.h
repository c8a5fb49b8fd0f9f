#pragma once
// The ordinary message box: a text and at most two buttons, shown by the
// layer that offers cGUIDefaultMsgBoxHandlerInterface. The box lays itself
// out through that layer, so a box kind (a bulleted list, a percentage) can
// change how its text is set without a layer of its own.
#include "WOB_GUI/MsgBox/GUIMsgBoxHandler.h"
#include "qe/String.h"

class cGUIMsgBoxButton;
class cGUIMsgBoxLayoutTarget;
class cGUIQEMovieNodeOwner;

class cGUIDefaultMsgBoxInstance : public cGUIMsgBoxInstance {
public:
    static constexpr int MaxButtons = 2;
    static constexpr int MaxKeyLength = 64;

    struct Button {
        // A string-table key (captions are always keys).
        Qe::EmbeddedString<MaxKeyLength> key;
        // 0 the affirmative answer (GUI button 0), 1 the negative one
        // (GUI button 1).
        int style = 0;
        u8 kind = 0;
    };

    cGUIDefaultMsgBoxInstance() : cGUIMsgBoxInstance(&cGUIDefaultMsgBoxHandlerInterface::s_ClassRTI) {}
    ~cGUIDefaultMsgBoxInstance() override = default;

    // Fills the text node; by default the layer's own layout.
    virtual void SetupMsgBoxText(cGUIMsgBoxLayoutTarget* layer, cGUIQEMovieNodeOwner& textNode, bool first);
    // Fills the layer's two buttons; by default the layer's own layout.
    virtual void SetupMsgBoxButtons(cGUIMsgBoxLayoutTarget* layer, cGUIMsgBoxButton* buttons, bool first);

    // A third button is dropped (logged): the box has room for two.
    void AddButton(int style, const Qe::PureString& key, u8 kind);
    void ClearButtons() { m_ButtonCount = 0; }
    int GetButtonCount() const { return m_ButtonCount; }
    const Button& GetButton(int index) const { return m_Buttons[index]; }

private:
    Button m_Buttons[MaxButtons];
    int m_ButtonCount = 0;
};

// A box whose text is a bulleted list ("- " before each line).
class cGUIMsgBoxListInstance : public cGUIDefaultMsgBoxInstance {
public:
    void SetupMsgBoxText(cGUIMsgBoxLayoutTarget* layer, cGUIQEMovieNodeOwner& textNode, bool first) override;
};

// What the layer showing default boxes does for them: the boxes call it to
// lay out their text and buttons the standard way.
class cGUIMsgBoxLayoutTarget {
public:
    virtual ~cGUIMsgBoxLayoutTarget() = default;
    virtual void SetupMsgBoxText(cGUIDefaultMsgBoxInstance* instance, cGUIQEMovieNodeOwner& textNode, bool first) = 0;
    virtual void SetupMsgBoxButtons(cGUIDefaultMsgBoxInstance* instance, cGUIMsgBoxButton* buttons, bool first) = 0;
};
