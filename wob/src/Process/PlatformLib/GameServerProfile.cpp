/*
 * Account and friends requests to the game server, shortened player names for display, and a
 * fixed-capacity table of scoreboard entries. In a transaction the constructor keeps the
 * arguments, CreateRequest sizes a buffer and writes service byte, command byte and fields in wire
 * order, and ProcessResult, where there is one, handles the answer. Answers are outside input, so
 * lengths are compared with the bytes remaining before a string is read. The name templates cut
 * long text and mark the cut with an ellipsis; the scoreboard stores its names through the UTF-8
 * one.
 */
#include "Process/PlatformLib/GameServerProfile.h"

#include "GUI/Font/GUIBasicFont.h"
#include "qe/Utf8Util.h"

namespace PlatformLib {

namespace {

constexpr u8 kServiceAccount = 7;
constexpr u8 kServiceFriends = 3;

// Called while the base class is being constructed, so a null manager is replaced by the global
// game server's before the transaction exists. The global object is touched only in that case.
GameServerTransactionManager* ManagerOr(GameServerTransactionManager* manager) {
    return manager ? manager : GameServer::Get()->GetTransactionManager().Get();
}

// The byte counts of 1L and 2L strings as they are written: cut to what the
// length field can say.
int Size1LGameServerProfile(Qe::PureString s) { return 1 + (s.length() < 255 ? s.length() : 255); }
// "abc" gives 2 + 3 = 5; a text of 70000 bytes gives 2 + 65535 = 65537.
int Size2LGameServerProfile(Qe::PureString s) { return 2 + (s.length() < 65535 ? s.length() : 65535); }

} // namespace

// ------------------------------------------------------------ set user name

GameServerSetUserName::GameServerSetUserName(Qe::PureString name, GameServerTransactionManager* manager)
    : GameServerTransaction(ManagerOr(manager), "GameServerSetUserNameTransaction", 0, false), m_Name(name) {}

RCOReference<WriteBuffer> GameServerSetUserName::CreateRequest() {
    // The 2 covers the service and command bytes below. The size has to agree with the writes: the
    // name "Ann" needs 2 + (1 + 3) = 6.
    RCOReference<WriteBuffer> request = CreateSendBuffer(kGSTransactionRequest, 'P', 2 + Size1LGameServerProfile(m_Name));
    request->WriteUInt8(kServiceAccount);
    request->WriteUInt8(5);
    request->WriteQeString1L(m_Name);
    return request;
}

// The answer's bytes are not read: the name that was sent becomes the connection's user name.
// Without a manager or a connection nothing is updated.
void GameServerSetUserName::ProcessResult(ReadBuffer&) {
    if (GameServerConnection* connection = m_Manager ? m_Manager->GetConnection() : nullptr)
        connection->SetUserName(m_Name);
}

// ------------------------------------------------------- set user unique id

GameServerSetUserUniqueID::GameServerSetUserUniqueID(eGameServerAuthenticationType type, Qe::PureString uniqueID,
                                                     bool flag, GameServerTransactionManager* manager)
    : GameServerTransaction(ManagerOr(manager), "SetUserUniqueIDTransaction", 0, true), m_Type(type),
      m_UniqueID(uniqueID), m_Flag(flag) {}

RCOReference<WriteBuffer> GameServerSetUserUniqueID::CreateRequest() {
    // Three single bytes (service, command, type), the string with its two-byte length, then one
    // byte for the flag. A field added below must be added to this sum too.
    RCOReference<WriteBuffer> request = CreateSendBuffer(kGSTransactionRequest, 'P', 3 + Size2LGameServerProfile(m_UniqueID) + 1);
    request->WriteUInt8(kServiceAccount);
    request->WriteUInt8(6);
    request->WriteUInt8(static_cast<u8>(m_Type));
    request->WriteQeString2L(m_UniqueID);
    request->WriteUInt8(m_Flag ? 1 : 0);
    return request;
}

// -------------------------------------------------- get user unique id list

GameServerGetUserUniqueIDList::GameServerGetUserUniqueIDList(GameServerTransactionManager* manager)
    : GameServerTransaction(ManagerOr(manager), "GetUserUniqueIDListTransaction", 0, true) {}

RCOReference<WriteBuffer> GameServerGetUserUniqueIDList::CreateRequest() {
    RCOReference<WriteBuffer> request = CreateSendBuffer(kGSTransactionRequest, 'P', 2);
    request->WriteUInt8(kServiceAccount);
    request->WriteUInt8(12);
    return request;
}

// Reads a count byte, then that many entries. If the answer ends early the error is set, but
// entries already read stay in the list, so a filled list alone does not mean success.
void GameServerGetUserUniqueIDList::ProcessResult(ReadBuffer& result) {
    m_List.removeAll();
    if (result.GetRemaining() < 1) {
        SetError(kGSErrorShortAnswer);
        return;
    }
    const int count = result.ReadUInt8();
    for (int i = 0; i < count; ++i) {
        // An entry is a type byte and a 1L string: at least two bytes.
        if (result.GetRemaining() < 2) {
            SetError(kGSErrorShortAnswer);
            return;
        }
        UserUniqueID entry;
        entry.type = result.ReadUInt8();
        // Peeks at the string's length byte without moving the read position, because
        // ReadQeString1L reads that byte itself. The - 1 below takes the length byte out of the
        // remaining bytes: with 6 remaining, a length of 5 passes and 6 fails.
        const int length = static_cast<u8>(result.GetData()[result.GetPosition()]);
        if (result.GetRemaining() - 1 < length) {
            SetError(kGSErrorShortAnswer);
            return;
        }
        entry.id = Qe::String(result.ReadQeString1L());
        m_List.add(entry);
    }
}

// ---------------------------------------------- get user info by unique id

GameServerGetUserInfoByUniqueID::GameServerGetUserInfoByUniqueID(eGameServerAuthenticationType type, Qe::PureString id,
                                                                 eUniqueIDListFormat format,
                                                                 GameServerTransactionManager* manager)
    : GameServerTransaction(ManagerOr(manager), "GetUserInfoByUniqueIDTransaction", 0, true), m_Type(type),
      m_UniqueID(format == UniqueIDListFormat_Common ? MakeCommonDeviceInfo(id) : Qe::String(id)) {}

RCOReference<WriteBuffer> GameServerGetUserInfoByUniqueID::CreateRequest() {
    RCOReference<WriteBuffer> request = CreateSendBuffer(kGSTransactionRequest, 'P', 3 + Size2LGameServerProfile(m_UniqueID));
    request->WriteUInt8(kServiceAccount);
    request->WriteUInt8(9);
    request->WriteUInt8(static_cast<u8>(m_Type));
    request->WriteQeString2L(m_UniqueID);
    return request;
}

void GameServerGetUserInfoByUniqueID::ProcessResult(ReadBuffer& result) {
    // Eight bytes of user id plus at least the name's length byte, so 9 is the smallest answer
    // accepted and the peek below stays inside the data.
    if (result.GetRemaining() <= 8) {
        SetError(kGSErrorShortAnswer);
        return;
    }
    const u64 user = result.ReadUInt64();
    const int length = static_cast<u8>(result.GetData()[result.GetPosition()]);
    if (result.GetRemaining() - 1 < length) {
        SetError(kGSErrorShortAnswer);
        return;
    }
    // Stored only after both length checks passed, so a short answer leaves the id and name as
    // they were.
    m_UserID = user;
    m_UserName = Qe::String(result.ReadQeString1L());
}

// ------------------------------------------------------------ update friends

GSUpdateFriendsTransaction::GSUpdateFriendsTransaction(GameServerTransactionManager* manager,
                                                       eGameServerAuthenticationType type,
                                                       const Qe::DynamicArray<Qe::String>& friendIDs)
    : GameServerTransaction(ManagerOr(manager), "GSUpdateFriends", 0, true), m_Type(type), m_FriendIDs(friendIDs) {}

RCOReference<WriteBuffer> GSUpdateFriendsTransaction::CreateRequest() {
    const int n = m_FriendIDs.count < kMaxFriends ? m_FriendIDs.count : kMaxFriends;
    // Service, command, type and count bytes; the loop adds the strings. Sizing, count byte and
    // writing all use the same n, so friends beyond kMaxFriends are left out consistently.
    int size = 4;
    for (int i = 0; i < n; ++i) size += Size1LGameServerProfile(m_FriendIDs.items[i]);
    RCOReference<WriteBuffer> request = CreateSendBuffer(kGSTransactionRequest, 'S', size);
    request->WriteUInt8(kServiceFriends);
    request->WriteUInt8(0);
    request->WriteUInt8(static_cast<u8>(m_Type));
    request->WriteUInt8(static_cast<u8>(n));
    for (int i = 0; i < n; ++i) request->WriteQeString1L(m_FriendIDs.items[i]);
    return request;
}

// More lenient than the other parsers here: an empty answer gives an empty list and no error, and
// a cut one gives the entries that arrived whole.
void GSUpdateFriendsTransaction::ProcessResult(ReadBuffer& result) {
    m_Friends.removeAll();
    if (result.GetRemaining() < 1) return;
    const int count = result.ReadUInt8();
    const int whole = result.GetRemaining() / kEntrySize;
    // The announced count is limited by the data: a count of 5 with room for 3 whole entries reads
    // 3.
    const int n = count < whole ? count : whole;
    for (int i = 0; i < n; ++i) {
        GSFriendID entry;
        entry.value = result.ReadUInt16();
        entry.userID = result.ReadUInt64();
        m_Friends.add(entry);
    }
}

// ---------------------------------------------------------------- names

template <int N>
tPinballUserNameString<N>::tPinballUserNameString(Qe::PureString text, GUI::cGUIBasicFont* font) {
    const char* p = text.data();
    const char* end = p ? p + text.length() : p;
    int characters = 0;
    // A first pass counts characters, not bytes, because whether the text fits must be known
    // before copying. Null text counts as 0 characters.
    for (const char* q = p; q && q < end; ++characters) q = Qe::Utf8Util::advance(q);
    // One slot is reserved for the ellipsis. With N = 24, 23 characters are kept whole, while 24
    // become 23 plus the ellipsis.
    const int keep = characters >= N ? N - 1 : characters;
    bool stoppedEarly = false;
    while (m_Count < keep) {
        const u32 c = Qe::Utf8Util::getAndAdvance(p, end);
        // A character above 0xFFFF does not fit a 16-bit slot, so the text ends there like an
        // invalid sequence: "ab", an emoji and "c" become "ab" and an ellipsis.
        if (c == Qe::Utf8Util::invalid || c > 0xFFFF) {
            stoppedEarly = true;
            break;
        }
        const u16 character = static_cast<u16>(c);
        // The question mark replaces missing glyphs only when a font is given; with null the
        // characters pass unchanged.
        m_Text[m_Count++] = font && !font->HasGlyph(character) ? u16('?') : character;
    }
    if (characters > N - 1 || stoppedEarly) m_Text[m_Count++] = 0x2026;
}

// Here N limits bytes, not characters. Text that fits is copied as it is, with no terminator
// added, so m_Length marks its end. Longer text goes through the 16-bit form, so that cutting
// never splits a UTF-8 sequence.
template <int N>
tPinballUtf8UserNameString<N>::tPinballUtf8UserNameString(Qe::PureString text) {
    if (text.length() <= N) {
        for (int i = 0; i < text.length(); ++i) m_Text[i] = text[i];
        m_Length = text.length() > 0 ? text.length() : 0;
        return;
    }
    tPinballUserNameString<N> wide(text, nullptr);
    u16 chars[N];
    int n = wide.m_Count;
    for (int i = 0; i < n; ++i) chars[i] = wide.m_Text[i];
    // Each round drops one character from the end and puts the ellipsis (3 bytes in UTF-8) in the
    // last place, until the result fits. For 30 ASCII letters and N = 24, wide holds 23 letters
    // and the ellipsis; 22 letters would take 25 bytes, so 21 remain, filling exactly 24.
    for (int at = n - 2; at >= 0; --at) {
        chars[at] = 0x2026;
        n = at + 1;
        if (Qe::Utf8Util::encodedSize(chars, n) <= N) break;
    }
    const int written = Qe::Utf8Util::encode(chars, n, m_Text, N);
    m_Length = written > 0 ? written : 0;
}

// The template constructors are defined in this source file, so other sources can link only
// against sizes instantiated here. A new size needs its own line.
template class tPinballUserNameString<24>;
template class tPinballUserNameString<32>;
template class tPinballUtf8UserNameString<24>;

// ---------------------------------------------------------- scoreboard cache

ScoreboardCache::ScoreboardCache(int total, int count) { Create(total, count); }

ScoreboardCache::~ScoreboardCache() { Clear(); }

// Clear has to come first: it resets the old entries using the old m_Count and then zeroes both
// numbers. The count is clamped to 0..kCapacity, the total is kept as given.
void ScoreboardCache::Create(int total, int count) {
    Clear();
    m_Total = total;
    m_Count = count < 0 ? 0 : count > kCapacity ? kCapacity : count;
}

void ScoreboardCache::Clear() {
    for (int i = 0; i < m_Count; ++i) m_Entries[i] = ScoreboardEntry();
    m_Count = 0;
    m_Total = 0;
}

// An index outside the count is ignored, including a negative one, which turns into a large
// unsigned value. A null name is stored as empty, a long one cut to 24 bytes.
void ScoreboardCache::SetEntry(unsigned index, const OnlineID& player, int rank, const char* name, long long score) {
    if (index >= static_cast<unsigned>(m_Count)) return;
    ScoreboardEntry& entry = m_Entries[index];
    entry.player = player;
    entry.rank = rank;
    entry.score = score;
    entry.name = tPinballUtf8UserNameString<24>(Qe::PureString(name ? name : ""));
}

// Ranks follow the position in the table, starting at 1, and overwrite those given to SetEntry.
// Nothing is sorted, so entries must already be in order.
void ScoreboardCache::ReAssignRanks() {
    for (int i = 0; i < m_Count; ++i) m_Entries[i].rank = i + 1;
}

} // namespace PlatformLib
