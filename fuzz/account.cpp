// Account answers of the game server: the reply of each account
// transaction (rename, identity set, identity list, lookup by identity,
// friends update) read from an answer exactly as long as the input, and the
// hash a configuration URL names. No reader may go past its answer.
#include "FuzzTarget.h"

#include "Process/PlatformLib/GameServer.h"
#include "Process/PlatformLib/GameServerConfig.h"
#include "Process/PlatformLib/GameServerProfile.h"

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace PlatformLib;

// The connection and manager live for the whole program, as in the game.
struct Server {
    Server() {
        connection = new GameServerConnection();
        manager = new GameServerTransactionManager(connection.Get());
    }
    RCOReference<GameServerConnection> connection;
    RCOReference<GameServerTransactionManager> manager;
};

void run(const uint8_t* data, size_t size) {
    if (size > 4096)
        return;
    static Server server;
    GameServerTransactionManager* const manager = server.manager.Get();
    Qe::DynamicArray<Qe::String> none;
    RCOReference<GameServerTransaction> readers[] = {
        new GameServerSetUserName("Bob", manager),
        new GameServerSetUserUniqueID(1, "x", false, manager),
        new GameServerGetUserUniqueIDList(manager),
        new GameServerGetUserInfoByUniqueID(1, "x", UniqueIDListFormat_Common, manager),
        new GSUpdateFriendsTransaction(manager, 1, none),
    };
    RCOReference<DataBuffer> exact(new DataBuffer(static_cast<int>(size), false));
    for (size_t k = 0; k < size; ++k)
        exact->GetData()[k] = static_cast<char>(data[k]);
    for (RCOReference<GameServerTransaction>& t : readers) {
        t->Unregister();
        ReadBuffer answer(exact);
        t->ProcessResult(answer);
        if (answer.GetPosition() > static_cast<int>(size))
            QeFuzz::fault("an account answer was read past its end");
    }
    const Qe::String url(std::string(reinterpret_cast<const char*>(data), size).c_str());
    Qe::PureString hash;
    if (GameServerConfig::UrlHash(url, hash)) {
        const char* begin = url.data();
        if (hash.length() < 0 || (hash.length() > 0 &&
                                  (hash.data() < begin || hash.data() + hash.length() > begin + url.length())))
            QeFuzz::fault("a URL hash outside its URL");
    }
}

std::string U16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string U64(unsigned long long v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (56 - 8 * i));
    return s;
}
QeFuzz::Bytes bytes(const std::string& s) { return QeFuzz::Bytes(s.begin(), s.end()); }

void seeds(QeFuzz::Seeds& out) {
    out.add("list", bytes(std::string{2, 1, 3} + "abc" + std::string{9, 1} + "z"));
    out.add("lookup", bytes(U64(42) + std::string{3} + "Ann"));
    out.add("friends", bytes(std::string{2} + U16(1) + U64(10) + U16(2) + U64(20)));
    out.add("mixed", bytes(std::string{3, 1, 3} + "abc" + U64(42) + std::string{2} + U16(1) + U64(10) + "xyz"));
    out.add("url", bytes("http://host/config/GameConfig_0123456789abcdef0123456789abcdef.dat"));
}

} // namespace

QE_FUZZ_TARGET(account, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
