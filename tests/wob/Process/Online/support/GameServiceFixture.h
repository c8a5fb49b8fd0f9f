#pragma once
// A fixture over the local game service, the network layer's player and the
// process manager's clock: the player "G:100" ("Me") is signed in with
// internet, the service is empty, and Tick runs frames of 1/60 s. Every
// global it touches is put back afterwards.
#include "wob/Catalogue/support/OnlineFixture.h"

#include "Process/Online/AchievementHandler.h"
#include "Process/Online/FinishSingleGameProcess.h"
#include "Process/Online/FriendsLBInfoHolder.h"
#include "Process/Online/ScoreboardProcesses.h"
#include "Process/Online/TextureManager.h"
#include "Process/PlatformLib/Process.h"
#include "Process/PlatformLib/_linux/NetworkStatus.h"
#include "shell/GameServiceGlue.h"
#include "shell/Net.h"
#include "shell/ScoreLists.h"

#include <gtest/gtest.h>

#include <string>

namespace GameServiceTest {

constexpr const char* kPlayer = "G:100";

// The player signs in to the local game service (with internet); the player
// event is not sent.
inline void SignInPlayer(const char* id, const char* alias)
{
    GameCenterLocalPlayer& local = GameCenter::LocalPlayer();
    local.authenticated = true;
    local.playerID = Qe::String(id);
    local.alias = Qe::String(alias);
    LocalGameService::Get().AddPlayer(id, alias);
    PlatformLib::NetworkStatus::SetNetworkType(1);
    net.Update();
    net.SetUserOnlineID(Net::MakeOnlineID(id));
    Qe::Ucs2 name;
    name.set(alias, static_cast<int>(std::string(alias).size()));
    net.SetUserOnlineName(name);
}

class GameServiceFixture : public CatalogueTest::OnlineFixture {
protected:
    void SetUp() override
    {
        CatalogueTest::OnlineFixture::SetUp();
        LocalGameService::Get().Clear();
        GameCenter::LocalPlayer() = GameCenterLocalPlayer();
        now = PlatformLib::gProcessManager.GetLastTime() + 1000.0;
        SignIn(kPlayer, "Me");
    }
    void TearDown() override
    {
        // Answers still queued reach their (held) requests and end.
        LocalGameService::Get().holdAnswers = false;
        cPinballFinishSingleGameProcess::ClearLast();
        CatalogueTest::OnlineFixture::TearDown();
        Tick(3);
        LocalGameService::Get().Clear();
        LocalGameService::Get().SetPersistent(false);
        GameCenter::LocalPlayer() = GameCenterLocalPlayer();
        net.SetUserOnlineID(PlatformLib::OnlineID());
        net.SetUserOnlineName(Qe::PureUcs2());
        PlatformLib::NetworkStatus::SetNetworkType(0);
        net.Update();
        userProfile.scoreList().Clear();
    }

    void SignIn(const char* id, const char* alias) { SignInPlayer(id, alias); }

    void Tick(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            now += 1.0 / 60.0;
            PlatformLib::gProcessManager.UpdateAt(now);
        }
    }
    // Runs frames until the process has finished (at most `limit`).
    template <class P>
    void RunUntilFinished(const PlatformLib::RCOReference<P>& process, int limit = 20)
    {
        for (int i = 0; i < limit && process->GetState() != PlatformLib::eProcessState::Finished; ++i) Tick();
    }
    // Seconds pass in one frame (time-outs, ages).
    void Wait(double seconds)
    {
        now += seconds;
        PlatformLib::gProcessManager.UpdateAt(now);
    }

    // A friend with a score on a board.
    static void Friend(const std::string& id, const std::string& alias, const std::string& board, long long score)
    {
        LocalGameService& service = LocalGameService::Get();
        service.AddPlayer(id.c_str(), alias.c_str());
        GameCenter::LocalPlayer().friends.add(Qe::String(id.c_str()));
        if (!board.empty()) service.SetScore(board.c_str(), id.c_str(), score);
    }
    // The category the glue gives a board.
    static std::string Board(int id)
    {
        const Qe::String c = GameCenter::convertLB(id);
        return std::string(c.data(), static_cast<size_t>(c.length()));
    }

    static std::string Utf8(const Qe::EmbeddedUcs2<32>& name)
    {
        std::string out;
        for (int i = 0; i < name.length(); ++i) {
            const u16 c = name.data()[i];
            if (c < 0x80) out += static_cast<char>(c);
            else out += "?";
        }
        return out;
    }

    double now = 0.0;
};

} // namespace GameServiceTest
