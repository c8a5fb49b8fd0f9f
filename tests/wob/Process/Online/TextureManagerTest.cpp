// Friends' avatar textures: the cache, its limits, the look-up and the
// replacement of failed entries.
#include "wob/Process/Online/support/GameServiceFixture.h"

#include "Process/PlatformLib/Online.h"

#include <gtest/gtest.h>

#include <vector>

namespace { namespace QE_TEST_FILE_SCOPE {

using GameServiceTest::GameServiceFixture;
using PlatformLib::OnlineID;

class Avatars : public GameServiceFixture {
protected:
    void SetUp() override
    {
        GameServiceFixture::SetUp();
        manager = TextureManager::Get();
        Tick();  // started and enabled
    }
    TextureManager* manager = nullptr;
};

TEST_F(Avatars, OneEntryPerPlayerAndSize)
{
    ASSERT_TRUE(manager->IsEnabled());
    const OnlineID p(4321);
    Qe::SharedPointer<TextureObject> a = manager->GetFriendAvatarTexture(p, 64);
    Qe::SharedPointer<TextureObject> b = manager->GetFriendAvatarTexture(p, 64);
    EXPECT_EQ(a.get(), b.get());
    Qe::SharedPointer<TextureObject> c = manager->GetFriendAvatarTexture(p, 128);
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(manager->GetEntryCount(), 2);

    // Made while the manager is enabled: running at once, looking up "G:4321".
    EXPECT_TRUE(manager->GetEntry(0)->IsProcessRegistered());
    Tick(2);
    ASSERT_FALSE(manager->GetEntry(0)->GetRequest().IsNull());
    EXPECT_TRUE(manager->GetEntry(0)->GetRequest()->GetIdentifier() == "G:4321");
    EXPECT_EQ(LocalGameService::Get().requestCount, 2);
}

TEST_F(Avatars, FullCacheAnswersUncachedTextures)
{
    std::vector<Qe::SharedPointer<TextureObject>> held;
    for (int i = 0; i < 15; ++i) held.push_back(manager->GetFriendAvatarTexture(OnlineID(i + 1), 64));
    Tick(3);
    EXPECT_EQ(manager->GetEntryCount(), 15);
    Qe::SharedPointer<TextureObject> extra = manager->GetFriendAvatarTexture(OnlineID(99), 64);
    ASSERT_TRUE(extra);
    EXPECT_EQ(manager->GetEntryCount(), 15) << "the 16th is not kept";

    // Let go of the old ones: they are reclaimed down to the soft limit.
    held.clear();
    Tick(8);  // the look-ups answered: the processes work
    manager->GetFriendAvatarTexture(OnlineID(100), 64);
    EXPECT_LE(manager->GetEntryCount(), TextureManager::SoftLimit + 1);
}

TEST_F(Avatars, FailedLookUpIsReplacedKeepingTheTexture)
{
    LocalGameService::Get().holdAnswers = true;  // never answered
    const OnlineID p(7);
    Qe::SharedPointer<TextureObject> texture = manager->GetFriendAvatarTexture(p, 64);
    Tick(3);
    Wait(31.0);
    Tick(3);
    ASSERT_EQ(manager->GetEntry(0)->GetState(), PlatformLib::eProcessState::Finished);
    EXPECT_TRUE(manager->GetEntry(0)->HasError()) << "a silent look-up ends";
    const AvatarTextureProcess* old = manager->GetEntry(0).Get();
    Qe::SharedPointer<TextureObject> again = manager->GetFriendAvatarTexture(p, 64);
    EXPECT_NE(manager->GetEntry(0).Get(), old);
    EXPECT_EQ(again.get(), texture.get());
    LocalGameService::Get().holdAnswers = false;
}

// Pictures asked for before the manager runs wait unregistered; when it is
// enabled (at its start, before any network change could) those a pane
// still holds start and the others are dropped; a network change later
// changes nothing.
class AvatarsBeforeTheStart : public GameServiceFixture {};

TEST_F(AvatarsBeforeTheStart, EnablingStartsTheHeldPicturesAndDropsTheOthers)
{
    TextureManager* manager = TextureManager::Get();
    ASSERT_FALSE(manager->IsEnabled());
    const Qe::SharedPointer<TextureObject> held = manager->GetFriendAvatarTexture(OnlineID(11), 64);
    manager->GetFriendAvatarTexture(OnlineID(12), 64);
    ASSERT_EQ(manager->GetEntryCount(), 2);
    EXPECT_FALSE(manager->GetEntry(0)->IsProcessRegistered());
    Tick();
    EXPECT_TRUE(manager->IsEnabled());
    ASSERT_EQ(manager->GetEntryCount(), 1);
    EXPECT_EQ(manager->GetEntry(0)->GetPlayer().id, 11);
    EXPECT_TRUE(manager->GetEntry(0)->IsProcessRegistered());
    EXPECT_EQ(manager->GetEntry(0)->GetTexture().get(), held.get());

    PlatformLib::Online::Get()->networkTypeChanged(0, 1);
    const Qe::SharedPointer<TextureObject> later = manager->GetFriendAvatarTexture(OnlineID(13), 64);
    ASSERT_EQ(manager->GetEntryCount(), 2);
    EXPECT_TRUE(manager->GetEntry(1)->IsProcessRegistered()) << "made once enabled: registered at once";
}

} }  // namespace QE_TEST_FILE_SCOPE
