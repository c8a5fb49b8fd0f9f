#pragma once
// The avatar corner of the challenge and king panes: "AvatarIcon" (a plane)
// takes a friend's picture once it has loaded, with "AvatarBlack" and
// "AvatarBG" shown and hidden along. While the picture is awaited the pane
// reports loading; once the look-up has ended without a picture (this
// platform loads none) the plane keeps its default texture and the pane
// stops loading.
#include "GUI/GUIQEMovieNodeOwner.h"
#include "GUI/GUIQETexture.h"
#include "Process/PlatformLib/OnlineID.h"
#include "qe/SharedPointer.h"
#include "qe/Ucs2.h"

#include <string>

class cSimpleLabelComponent;
namespace GUI {
class cGUIScreen;
}

class cInfoPaneAvatar {
public:
    static constexpr int AvatarSize = 1;

    // Binds the three nodes under the content node.
    void SetupNodes(const cGUIQEMovieNodeOwner& content);
    // Asks the texture manager for the player's picture.
    void Request(const PlatformLib::OnlineID& player);
    void Release();
    void ShowAvatarBG();
    void HideAvatarBG(bool resetTexture);
    // Every frame while shown; `loading` goes on while the picture is
    // awaited and off once it shows or will never come.
    void Check(bool active, bool& loading);
    void ResetPlane();
    void Clip(const cGUIQEMovieNodeOwner& clip);

    bool IsPending() const { return m_Pending; }
    void SetPending(bool on) { m_Pending = on; }
    bool IsShowingPicture() const { return m_ShowingPicture; }

    cGUIQEMovieNodeOwner m_Background;
    cGUIQEMovieNodeOwner m_Icon;
    cGUIQEMovieNodeOwner m_Black;

private:
    bool Loaded();

    PlatformLib::OnlineID m_Player;
    Qe::SharedPointer<TextureObject> m_Object;
    cGUIQETexture m_Texture;
    bool m_Requested = false;
    bool m_Pending = false;
    bool m_ShowingPicture = false;
};

// The rest of a friend pane's view: the labels "TopText" (id 0),
// "BottomText" (1) and "CenterText" (2), "TopBonusText", "Champion", the
// "FacebookOverlay" with its connect button (id 4) and the avatar, all
// under the content root.
class cInfoPaneFriendView {
public:
    enum : int { TopId = 0, BottomId = 1, CenterId = 2, ConnectId = 4 };

    // The labels and the connect button in the screen's group.
    void Create(GUI::cGUIScreen& screen, Qe::PureString contentRoot);
    void SetupNodes(GUI::cGUIScreen& screen, Qe::PureString contentRoot);
    // Every label gets its text (empty for none); "TopBonusText" is emptied.
    void SetTexts(const Qe::PureUcs2& top, const Qe::PureUcs2& bottom, const Qe::PureUcs2& center);
    void SetTopBonus(const Qe::PureUcs2& text);
    // Only the centre text, the avatar hidden with its default texture.
    void ShowNote(const Qe::PureUcs2& center);
    // A note of the sign-in key's text with internet, else the offline key's.
    void ShowSignInNote(const Qe::String& signInKey, const Qe::String& offlineKey);
    bool HasTopBonus() const { return m_TopBonus.IsValid(); }
    void ShowChampion(bool shown);
    void Clip(const cGUIQEMovieNodeOwner& clip);

    // What the labels show.
    const std::u16string& Top() const { return m_TopText; }
    const std::u16string& Bottom() const { return m_BottomText; }
    const std::u16string& Center() const { return m_CenterText; }
    const std::u16string& TopBonus() const { return m_TopBonusText; }
    bool IsChampionShown() const { return m_ChampionShown; }

    cInfoPaneAvatar avatar;
    cGUIQEMovieNodeOwner m_TopBonus;
    cGUIQEMovieNodeOwner m_Champion;
    cGUIQEMovieNodeOwner m_FacebookOverlay;
    cGUIQEMovieNodeOwner m_LabelNodes[3];

private:
    cSimpleLabelComponent* m_Labels[3] = {};
    std::u16string m_TopText;
    std::u16string m_BottomText;
    std::u16string m_CenterText;
    std::u16string m_TopBonusText;
    bool m_ChampionShown = false;
};
