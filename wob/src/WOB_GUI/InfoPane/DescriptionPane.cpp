/*
 * Shows the name and description of the selected table through either a plain or a scrolling text
 * component, chosen once in OnInitialize. ProcessPane notices a new table and calls UpdateInfo,
 * which stores the name in a fixed buffer and writes to the movie only while the pane is active.
 * Activate therefore runs UpdateInfo again to catch up, and Activated sets the header. SetupNodes
 * looks up the movie nodes that scrolling and clipping work on.
 */
#include "WOB_GUI/InfoPane/DescriptionPane.h"

#include "Catalogue/TableInfoHolder.h"
#include "GUI/Components/ScrollableTextComponent.h"
#include "GUI/Components/TextComponents.h"
#include "GUI/GUIScreen.h"
#include "GUI/RTISystem/RTIProperty.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"

#include <algorithm>

tClassRTI<cDescriptionPane> cDescriptionPane::s_ClassRTI("cDescriptionPane", [](tChildRTIClass& rti) {
    rti.AddParent<cInfoPane>();
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("Scrollable", RTI_OFFSET(cDescriptionPane, m_Scrollable)));
});

// An empty content root falls back to "Root", so "Description" becomes "Root.Description".
Qe::String cDescriptionPane::ContentPath(const char* child) const
{
    Qe::String path;
    path.format("%n.%n", m_ContentRoot.length() > 0 ? Qe::PureString(m_ContentRoot) : Qe::PureString("Root"),
                Qe::PureString(child));
    return path;
}

void cDescriptionPane::OnInitialize(Qe::LoadRepository& repository)
{
    cInfoPane::OnInitialize(repository);
    if (!m_Screen) return;
    const Qe::String path = ContentPath("Description");
    // Without this node both component pointers stay null, and the later methods skip them.
    if (cInfoPaneLayer::MovieHasNode(m_Screen->GetMovie(), Qe::PureString(path))) {
        if (m_Scrollable) {
            // The pad's down and up, into which the layer turns its right
            // stick, scroll while held.
            cScrollableTextComponent::sDescriptor descriptor;
            descriptor.nextButton = 4;
            descriptor.prevButton = 7;
            descriptor.buttonSpeed = 2.0f;
            descriptor.externalNodes = true;
            m_Scroll = new cScrollableTextComponent(&m_Screen->GetComponentGroup(), m_Screen->GetMovie(),
                                                    Qe::PureString(path), descriptor, DescriptionId);
        } else {
            m_Text = new cDynamicTextComponent(&m_Screen->GetComponentGroup(), m_Screen->GetMovie(),
                                               Qe::PureString(path), DescriptionId);
        }
    }
    m_Screen->AutoRegisterTouchableComponents(true);
}

void cDescriptionPane::OnPostInitialize()
{
    m_PaneState = PaneNew;
    // No table counts as shown yet, so the first one with a catalogue entry is taken as new.
    m_ShownID = -1;
    SetupNodes();
}

void cDescriptionPane::SetupNodes()
{
    // Invalidated first, so a node the movie lacks does not keep its earlier value.
    m_TextNode.Invalidate();
    m_ScrollArea.Invalidate();
    if (m_Screen && m_Scrollable) {
        const Qe::String area = ContentPath("Description.ScrollArea");
        if (cInfoPaneLayer::MovieHasNode(m_Screen->GetMovie(), Qe::PureString(area)))
            m_ScrollArea.Set(m_Screen->GetMovie(), Qe::PureString(area));
    }
    cInfoPane::SetupNodes();
    // Comes after the scroll area lookup above, since Init is given that node.
    if (m_Scroll) m_Scroll->Init(GetContentClipArea(), m_ScrollArea);
    if (m_Screen) {
        const Qe::String path = ContentPath(m_Scrollable ? "Description.Text" : "Description");
        if (cInfoPaneLayer::MovieHasNode(m_Screen->GetMovie(), Qe::PureString(path)))
            m_TextNode.Set(m_Screen->GetMovie(), Qe::PureString(path));
    }
}

void cDescriptionPane::ProcessPane(bool, int contextId, int catalogueIndex)
{
    // m_ShownID is left alone when the entry is missing, so the same table is tried again on the
    // next call.
    if (contextId == m_ShownID || catalogueIndex == -1 || !gTableInfoHolder.GetTableInfo(catalogueIndex).get()) return;
    m_ShownID = contextId;
    UpdateInfo(m_Active);
}

void cDescriptionPane::UpdateInfo(bool setHeader)
{
    const Qe::SharedPointer<cTableInfoBase> entry = gTableInfoHolder.FindTableInfoPtrByContextID(m_ShownID);
    if (!entry.get()) return;
    Qe::PureUcs2 description;
    Qe::PureUcs2 name;
    if (entry->IsStartable() || entry->GetGroupID() == -1) {
        description = entry->GetDescription();
        name = entry->GetName();
    } else {
        // The package getters give text keys that still go through WOBMenuText, unlike the entry's
        // own texts above.
        description = WOBMenuText(entry->GetPackageDescription());
        name = WOBMenuText(entry->GetPackageName());
    }
    // A name of 80 characters is cut to 64. No terminator is stored, as GetHeaderText passes the
    // length along. This is done for an inactive pane too, because IsDataValid needs a length
    // above 0.
    m_HeaderLength = std::min(std::max(name.length(), 0), MaxHeader);
    std::copy_n(name.data(), m_HeaderLength, m_Header);
    if (m_Active) {
        SetTableIcon(m_ShownID);
        SetDescription(description);
        SetPanelNameText(WOBMenuText(Qe::PureString("INFOPANEL_DESCRIPTION")));
    }
    if (setHeader) SetHeaderText(GetHeaderText());
}

void cDescriptionPane::Activate(int mode)
{
    ActivatePane(static_cast<unsigned>(mode));
    // The header is left out here; Activated writes it.
    UpdateInfo(false);
}

void cDescriptionPane::Activated()
{
    cInfoPane::Activated();
    if (m_Scroll) SetScrollbarTarget(m_Scroll->GetScrollBarTarget());
    SetHeaderText(GetHeaderText());
}

void cDescriptionPane::SetDescription(const Qe::PureUcs2& text)
{
    // The scrolling component takes text only while it is active; otherwise this call changes
    // nothing.
    if (m_Text) m_Text->SetText(text);
    else if (m_Scroll && m_Scroll->IsActive()) m_Scroll->SetText(text, 0, 0);
}

void cDescriptionPane::OnPreRender()
{
    const cGUIQEMovieNodeOwner& clip = GetContentClipArea();
    // Both tests are needed: the node may be missing or hold no text, and the clip area may not be
    // valid.
    if (m_TextNode.AsText() && clip.IsValid()) m_TextNode.SetWorldBorder(clip, 0);
}
