#pragma once
// The info pane with the name and the description of the table selected in
// the menus. Its data is always there, so it is always one of the pages. A
// downloadable member of a table group shows its group package's name and
// description; a table without a catalogue entry leaves the last text.
// Key: "Scrollable": the description scrolls ("Description.Text" inside the
// pane's content clip area, dragged on "Description.ScrollArea", the pad's
// up and down held) instead of fading in on "Description".
#include "WOB_GUI/InfoPane/InfoPane.h"

class cDynamicTextComponent;
class cScrollableTextComponent;

class cDescriptionPane : public cInfoPane {
public:
    static constexpr int MaxHeader = 64;
    static constexpr int DescriptionId = 0;

    static tClassRTI<cDescriptionPane> s_ClassRTI;

    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }
    void OnInitialize(Qe::LoadRepository& repository) override;
    void OnPostInitialize() override;
    void Activate(int mode) override;
    void OnPreRender() override;
    void SetupNodes() override;
    void ProcessPane(bool online, int tableContextId, int catalogueIndex) override;
    void Activated() override;
    Qe::PureUcs2 GetHeaderText() const override { return Qe::PureUcs2(m_Header, m_HeaderLength); }
    // Something to show once it found a table to describe (a table entered
    // without the menus has none selected).
    bool IsDataValid() const override { return cInfoPane::IsDataValid() && m_HeaderLength > 0; }

    void UpdateInfo(bool setHeader);
    void SetDescription(const Qe::PureUcs2& text);
    int GetShownTableID() const { return m_ShownID; }
    cDynamicTextComponent* GetText() const { return m_Text; }
    cScrollableTextComponent* GetScrollText() const { return m_Scroll; }

    bool m_Scrollable = false;

private:
    Qe::String ContentPath(const char* child) const;

    cGUIQEMovieNodeOwner m_TextNode;
    cGUIQEMovieNodeOwner m_ScrollArea;
    cDynamicTextComponent* m_Text = nullptr;
    cScrollableTextComponent* m_Scroll = nullptr;
    s32 m_ShownID = -1;
    s32 m_HeaderLength = 0;
    u16 m_Header[MaxHeader] = {};
};
