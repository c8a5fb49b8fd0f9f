#pragma once
// The game server as one object: the connection and the transaction manager
// riding on it, set up once with the connection parameters.
#include "Process/PlatformLib/GameServerConnection.h"
#include "Process/PlatformLib/GameServerTransaction.h"
#include "Process/PlatformLib/Singleton.h"

namespace PlatformLib {

class GameServer {
public:
    GameServer();
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    static GameServer* Get() { return Singleton<GameServer>::Get(); }

    void Setup(const GameServerConnectionParams& params);
    // Connects with the parameters of Setup; nothing before Setup.
    void Connect();

    RCOReference<GameServerConnection> GetConnection() const { return m_Connection; }
    RCOReference<GameServerTransactionManager> GetTransactionManager() const { return m_TransactionManager; }
    bool HasParams() const { return m_HasParams; }
    const GameServerConnectionParams& GetParams() const { return m_Params; }

private:
    static bool CreateConfig();

    bool m_Config; // set once the configuration service exists
    bool m_HasParams = false;
    GameServerConnectionParams m_Params;
    RCOReference<GameServerConnection> m_Connection;
    RCOReference<GameServerTransactionManager> m_TransactionManager;
};

} // namespace PlatformLib
