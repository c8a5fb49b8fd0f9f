#pragma once
// The account's identity on the game server: five small transactions on
// channel 'T' (rename, attach a platform identity, list the identities, look
// an account up by an identity, report the platform friends), the page of
// leaderboard entries the leaderboard processes fill, and the two fixed-size
// user-name texts that page stores.
//
// Answers are outside input: every count and length is checked against the
// bytes left, and a short answer ends the transaction with error 4.
#include "Process/PlatformLib/GameServer.h"
#include "Process/PlatformLib/OnlineID.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace GUI {
class cGUIBasicFont;
}

namespace PlatformLib {

// How a caller hands an identity to the lookup: 0 a bare id, wrapped here as
// {"Common":"<id>"}; anything else already in the server's form.
enum eUniqueIDListFormat : s32 { UniqueIDListFormat_Common = 0, UniqueIDListFormat_Server = 1 };

constexpr int kGSErrorShortAnswer = 4;
// Error of a user-info lookup: no account owns the identity.
constexpr int kGSErrorNoOwner = 66;

struct UserUniqueID {
    s32 type = 0;
    Qe::String id;
};

struct GSFriendID {
    u32 value = 0;
    u64 userID = 0;
};

class GameServerSetUserName : public GameServerTransaction {
public:
    explicit GameServerSetUserName(Qe::PureString name, GameServerTransactionManager* manager = nullptr);
    RCOReference<WriteBuffer> CreateRequest() override;
    void ProcessResult(ReadBuffer& result) override;
    const Qe::String& GetNewName() const { return m_Name; }

private:
    Qe::String m_Name;
};

class GameServerSetUserUniqueID : public GameServerTransaction {
public:
    GameServerSetUserUniqueID(eGameServerAuthenticationType type, Qe::PureString uniqueID, bool flag,
                              GameServerTransactionManager* manager = nullptr);
    RCOReference<WriteBuffer> CreateRequest() override;
    void ProcessResult(ReadBuffer&) override {}

private:
    s32 m_Type;
    Qe::String m_UniqueID;
    bool m_Flag;
};

class GameServerGetUserUniqueIDList : public GameServerTransaction {
public:
    explicit GameServerGetUserUniqueIDList(GameServerTransactionManager* manager = nullptr);
    RCOReference<WriteBuffer> CreateRequest() override;
    void ProcessResult(ReadBuffer& result) override;
    const Qe::DynamicArray<UserUniqueID>& GetList() const { return m_List; }

private:
    Qe::DynamicArray<UserUniqueID> m_List;
};

class GameServerGetUserInfoByUniqueID : public GameServerTransaction {
public:
    GameServerGetUserInfoByUniqueID(eGameServerAuthenticationType type, Qe::PureString id, eUniqueIDListFormat format,
                                    GameServerTransactionManager* manager = nullptr);
    RCOReference<WriteBuffer> CreateRequest() override;
    void ProcessResult(ReadBuffer& result) override;
    const Qe::String& GetUniqueID() const { return m_UniqueID; }
    u64 GetUserID() const { return m_UserID; }
    const Qe::String& GetUserName() const { return m_UserName; }

private:
    s32 m_Type;
    Qe::String m_UniqueID;
    u64 m_UserID = 0;
    Qe::String m_UserName;
};

class GSUpdateFriendsTransaction : public GameServerTransaction {
public:
    static constexpr int kMaxFriends = 255;
    static constexpr int kEntrySize = 10;

    GSUpdateFriendsTransaction(GameServerTransactionManager* manager, eGameServerAuthenticationType type,
                               const Qe::DynamicArray<Qe::String>& friendIDs);
    RCOReference<WriteBuffer> CreateRequest() override;
    void ProcessResult(ReadBuffer& result) override;
    const Qe::DynamicArray<GSFriendID>& GetFriends() const { return m_Friends; }

private:
    s32 m_Type;
    Qe::DynamicArray<Qe::String> m_FriendIDs;
    Qe::DynamicArray<GSFriendID> m_Friends;
};

// A name of at most N 16-bit characters: longer texts keep N - 1 characters
// and end with an ellipsis (U+2026); with a font, characters it cannot draw
// become '?'.
template <int N>
class tPinballUserNameString {
public:
    tPinballUserNameString() = default;
    tPinballUserNameString(Qe::PureString text, GUI::cGUIBasicFont* font);

    int GetCount() const { return m_Count; }
    const u16* GetData() const { return m_Text; }
    u16 operator[](int i) const { return m_Text[i]; }

    s32 m_Count = 0;
    u16 m_Text[N] = {};
};

// A name of at most N bytes of UTF-8, cut on a character boundary and ended
// with an ellipsis when it had to be cut.
template <int N>
class tPinballUtf8UserNameString {
public:
    tPinballUtf8UserNameString() = default;
    explicit tPinballUtf8UserNameString(Qe::PureString text);

    int GetLength() const { return m_Length; }
    Qe::PureString GetText() const { return Qe::PureString(m_Text, m_Length); }

    s32 m_Length = 0;
    char m_Text[N] = {};
};

extern template class tPinballUserNameString<24>;
extern template class tPinballUserNameString<32>;
extern template class tPinballUtf8UserNameString<24>;

struct ScoreboardEntry {
    OnlineID player;
    s32 rank = 0;
    s64 score = 0;
    tPinballUtf8UserNameString<24> name;
    RCOReference<DataBuffer> data[2];
};

class ScoreboardCache : public ReferenceCountedObject {
public:
    static constexpr int kCapacity = 128;

    ScoreboardCache(int total, int count);
    ~ScoreboardCache() override;

    // Empty entries; a count above the capacity is cut to it.
    void Create(int total, int count);
    void Clear();
    void SetEntry(unsigned index, const OnlineID& player, int rank, const char* name, long long score);
    void ReAssignRanks();

    int GetCount() const { return m_Count; }
    int GetTotal() const { return m_Total; }
    ScoreboardEntry& GetEntry(int i) { return m_Entries[i]; }

private:
    ScoreboardEntry m_Entries[kCapacity];
    s32 m_Count = 0;
    s32 m_Total = 0;
};

} // namespace PlatformLib
