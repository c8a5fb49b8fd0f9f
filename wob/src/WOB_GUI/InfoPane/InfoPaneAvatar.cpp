/*
 * Shows a player's picture with its surroundings, and the texts and marks of a friend view around
 * it. The picture arrives later than its request: Request starts the look-up, ShowAvatarBG shows
 * what is there or marks the picture as pending, and repeated calls to Check finish the job or
 * give up. The friend view finds its parts by name under a content root and works without those
 * that are missing. Create makes the components that carry text, while SetupNodes fetches the node
 * handles used for showing and clipping.
 */
#include "WOB_GUI/InfoPane/InfoPaneAvatar.h"

#include "GUI/Components/TextComponents.h"
#include "GUI/GUIQEMovieNodes.h"
#include "GUI/GUIScreen.h"
#include "WOB_GUI/Components/ButtonComponents.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/InfoPane/InfoPaneLayer.h"
#include "WOB_GUI/ResultScreens/ResultScreenHelpers.h"
#include "Process/Online/TextureManager.h"
#include "shell/Net.h"

void cInfoPaneAvatar::SetupNodes(const cGUIQEMovieNodeOwner& content)
{
    const std::pair<cGUIQEMovieNodeOwner*, const char*> nodes[] = {
        {&m_Background, "AvatarBG"}, {&m_Icon, "AvatarIcon"}, {&m_Black, "AvatarBlack"}};
    for (const auto& [handle, name] : nodes)
        handle->Set(content.GetMovie(), content.IsValid() ? content.FindNodeByName(Qe::PureString(name)) : nullptr);
}

void cInfoPaneAvatar::Request(const PlatformLib::OnlineID& player)
{
    m_Player = player;
    m_Requested = true;
    m_Object = TextureManager::Get()->GetFriendAvatarTexture(player, AvatarSize);
    // The texture built from the previous object is dropped, since Loaded builds a new one only
    // when m_Texture is empty and would otherwise keep the old player's picture.
    m_Texture.Destroy();
}

void cInfoPaneAvatar::Release()
{
    m_Texture.Destroy();
    m_Object = Qe::SharedPointer<TextureObject>();
    m_Requested = false;
    m_Pending = false;
}

// Not a plain test: the first call after the picture arrives also binds it to m_Texture, and later
// calls reuse that.
bool cInfoPaneAvatar::Loaded()
{
    if (!m_Object || !m_Object->texture) return false;
    if (!m_Texture.GetTexture()) m_Texture.Set(m_Object);
    return m_Texture.GetTexture() != nullptr;
}

void cInfoPaneAvatar::ResetPlane()
{
    if (cGUIQEPlaneNode* plane = m_Icon.AsPlane()) plane->SetDefaultTexture(false);
    m_ShowingPicture = false;
}

void cInfoPaneAvatar::ShowAvatarBG()
{
    if (m_Icon.IsValid()) {
        m_Icon.Show();
        if (m_Black.IsValid()) m_Black.Show();
        if (Loaded()) {
            if (cGUIQEPlaneNode* plane = m_Icon.AsPlane()) plane->SetTexture(&m_Texture);
            m_ShowingPicture = true;
        } else {
            // Leaves the rest to Check, which ignores a picture that is not marked as pending.
            m_Pending = true;
        }
    }
    if (m_Background.IsValid()) m_Background.Show();
}

void cInfoPaneAvatar::HideAvatarBG(bool resetTexture)
{
    if (m_Icon.IsValid()) {
        if (resetTexture) ResetPlane();
        m_Icon.Hide();
        if (m_Black.IsValid()) m_Black.Hide();
    }
    if (m_Background.IsValid()) m_Background.Hide();
}

void cInfoPaneAvatar::Check(bool active, bool& loading)
{
    // With nothing to wait for, loading is left as the caller set it, so other reasons for loading
    // are not overwritten.
    if (!m_Pending || !active || !m_Icon.IsValid()) return;
    if (Loaded()) {
        m_Icon.Show();
        if (m_Background.IsValid()) m_Background.Show();
        if (m_Black.IsValid()) m_Black.Show();
        if (cGUIQEPlaneNode* plane = m_Icon.AsPlane()) plane->SetTexture(&m_Texture);
        m_ShowingPicture = true;
        m_Pending = false;
        loading = false;
        return;
    }
    // The default texture stands in while the look-up is still running.
    ResetPlane();
    // A look-up that ended without a picture leaves the default texture for
    // good instead of loading for ever.
    if (!m_Requested || !TextureManager::Exists() || TextureManager::Get()->IsAvatarRequestOver(m_Player, AvatarSize)) {
        m_Pending = false;
        loading = false;
        return;
    }
    loading = true;
}

void cInfoPaneAvatar::Clip(const cGUIQEMovieNodeOwner& clip)
{
    for (cGUIQEMovieNodeOwner* node : {&m_Background, &m_Icon, &m_Black})
        if (node->IsValid()) node->SetWorldBorder(clip, 0);
}

// ---- friend view -----------------------------------------------------------------------------------

namespace {

constexpr float kBonusMinSize = 12.0f;
const char* const kLabelNames[3] = {"TopText", "BottomText", "CenterText"};

// Joins the root and a child into a node path; a root of length zero becomes "Root", so "TopText"
// gives "Root.TopText".
Qe::String FriendViewPath(Qe::PureString root, const char* child)
{
    Qe::String path;
    path.format("%n.%n", root.length() > 0 ? root : Qe::PureString("Root"), Qe::PureString(child));
    return path;
}

} // namespace

void cInfoPaneFriendView::Create(GUI::cGUIScreen& screen, Qe::PureString contentRoot)
{
    const Qe::SharedPointer<cGUIQEMovie>& movie = screen.GetMovie();
    for (int i = 0; i < 3; ++i) {
        const Qe::String path = FriendViewPath(contentRoot, kLabelNames[i]);
        if (cInfoPaneLayer::MovieHasNode(movie, Qe::PureString(path)))
            m_Labels[i] = new cSimpleLabelComponent(&screen.GetComponentGroup(), movie, Qe::PureString(path), i, true);
    }
    const Qe::String connect = FriendViewPath(contentRoot, "FacebookOverlay.ConnectBtn");
    if (cInfoPaneLayer::MovieHasNode(movie, Qe::PureString(connect)))
        new cMenuButtonComponent(&screen.GetComponentGroup(), movie, Qe::PureString(connect), ConnectId, -1.0f, nullptr,
                                 false);
    // Comes after the components are created, so that the connect button is among those
    // registered.
    screen.AutoRegisterTouchableComponents(true);
}

// Fetches handles for the same label nodes that Create gave components, because Clip works on
// nodes and not on components. If the content root is not found, the handles are set to null and
// later calls pass over them.
void cInfoPaneFriendView::SetupNodes(GUI::cGUIScreen& screen, Qe::PureString contentRoot)
{
    cGUIQEMovieNodeOwner content;
    content.Set(screen.GetMovie(), contentRoot.length() > 0 ? contentRoot : Qe::PureString("Root"));
    avatar.SetupNodes(content);
    const std::pair<cGUIQEMovieNodeOwner*, const char*> nodes[] = {
        {&m_TopBonus, "TopBonusText"}, {&m_Champion, "Champion"}, {&m_FacebookOverlay, "FacebookOverlay"},
        {&m_LabelNodes[0], kLabelNames[0]}, {&m_LabelNodes[1], kLabelNames[1]}, {&m_LabelNodes[2], kLabelNames[2]}};
    for (const auto& [handle, name] : nodes)
        handle->Set(screen.GetMovie(), content.IsValid() ? content.FindNodeByName(Qe::PureString(name)) : nullptr);
}

// Keeps a copy of each text even where the label is missing. It also clears the bonus text, so
// SetTopBonus has to be called after this and not before.
void cInfoPaneFriendView::SetTexts(const Qe::PureUcs2& top, const Qe::PureUcs2& bottom, const Qe::PureUcs2& center)
{
    const Qe::PureUcs2 texts[3] = {top, bottom, center};
    std::u16string* kept[3] = {&m_TopText, &m_BottomText, &m_CenterText};
    for (int i = 0; i < 3; ++i) {
        *kept[i] = ResultCopy(texts[i]);
        if (m_Labels[i]) m_Labels[i]->SetText(texts[i]);
    }
    SetTopBonus(Qe::PureUcs2());
}

void cInfoPaneFriendView::SetTopBonus(const Qe::PureUcs2& text)
{
    m_TopBonusText = ResultCopy(text);
    if (m_TopBonus.AsText()) m_TopBonus.SetScaleText(text, -1.0f, kBonusMinSize);
}

// Leaves only the centre text: the other two are emptied, the bonus goes with them through
// SetTexts, and the picture is hidden with its plane back on the default texture.
void cInfoPaneFriendView::ShowNote(const Qe::PureUcs2& center)
{
    SetTexts(Qe::PureUcs2(), Qe::PureUcs2(), center);
    avatar.HideAvatarBG(true);
}

void cInfoPaneFriendView::ShowSignInNote(const Qe::String& signInKey, const Qe::String& offlineKey)
{
    ShowNote(WOBMenuText(net.IsInternet() ? signInKey : offlineKey));
}

void cInfoPaneFriendView::ShowChampion(bool shown)
{
    // Recorded before the node is tested, so the flag is right even in a movie without that node.
    m_ChampionShown = shown;
    if (!m_Champion.IsValid()) return;
    if (shown) m_Champion.Show();
    else m_Champion.Hide();
}

void cInfoPaneFriendView::Clip(const cGUIQEMovieNodeOwner& clip)
{
    // avatar.Clip does not test the clip area itself, so an invalid one is stopped here and the
    // nodes keep the borders they had.
    if (!clip.IsValid()) return;
    avatar.Clip(clip);
    for (cGUIQEMovieNodeOwner* node : {&m_LabelNodes[0], &m_LabelNodes[1], &m_LabelNodes[2], &m_TopBonus,
                                       &m_FacebookOverlay, &m_Champion})
        if (node->IsValid()) node->SetWorldBorder(clip, 0);
}
