#pragma once
// Components that show text from a movie text node through its text
// object: a label (shrink-to-fit), a label whose alpha pulses, and a text
// that cross-fades to each new text and can size a plate behind it.
#include "GUI/Components/BasicGUIComponent.h"
#include "qe/Ucs2.h"

#include <string>

// The text laid out in the node's style: its alignments, font size (shrunk
// down to 12 to fit), capitals when it asks for them.
class cSimpleLabelComponent : public cBasicGUIComponent {
public:
    cSimpleLabelComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                          const Qe::PureString& path, int id, bool detached);

    // Hides the node; a detached label is left alone when its parent shows.
    void SetupNodes() override;
    void SetText(const Qe::PureUcs2& text);
    void Activate() override { m_State |= StateActive; }
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override { m_State &= ~StateActive; }

private:
    bool m_Detached = false;
};

class cBlinkingLabelComponent : public cBasicGUIComponent {
public:
    struct sDescriptor {
        float minAlpha = 0;
        float maxAlpha = 1;
        float speed = 1;
    };

    cBlinkingLabelComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                            const Qe::PureString& path, const sDescriptor& descriptor, int id);

    void SetupNodes() override {}
    // Shows the node at the least alpha, time 0.
    void Activate() override;
    // Alpha = min + (max - min) * |sin(time * speed)|.
    void Update(float dt) override;
    void Deactivate() override { m_State &= ~StateActive; }
    void Deactivated() override;

    float GetAlpha() const { return m_Alpha; }
    float GetTime() const { return m_Time; }

private:
    void ApplyAlpha() const;

    sDescriptor m_Descriptor;
    float m_Time = 0;
    float m_Alpha = 0;
};

// A text that fades out (0.1 alpha an update), changes and fades back in to
// the node's alpha. Bound to a group node, it shows the child "Text" and
// sizes the child "Background" (when there is one) around the text.
class cDynamicTextComponent : public cBasicGUIComponent {
public:
    enum : s32 { FadeIdle = 0, FadeOut = 1, FadeIn = 2 };

    cDynamicTextComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                          const Qe::PureString& path, int id);

    void SetupNodes() override;
    // The same text again changes nothing; a new one fades over while
    // active, and shows at the next activation otherwise.
    void SetText(const Qe::PureUcs2& text);
    // At once, at full alpha, while active.
    void ForceText(const Qe::PureUcs2& text);
    void Activate() override;
    // One fade step per update, whatever the time.
    void Update(float dt) override;
    // Fades out, busy until it is gone.
    void Deactivate() override;
    void Deactivated() override;

    const std::u16string& GetText() const { return m_Text; }
    s32 GetFadeState() const { return m_FadeState; }
    float GetAlpha() const { return m_Alpha; }
    const cGUIQEMovieNodeOwner& GetTextNode() const { return m_TextNode; }

private:
    void ApplyText();
    void ApplyAlpha() const;

    std::u16string m_Text;
    s32 m_FadeState = FadeIdle;
    float m_Alpha = 0;
    float m_TargetAlpha = 1;
    cGUIQEMovieNodeOwner m_Background;
    cGUIQEMovieNodeOwner m_TextNode;
};
