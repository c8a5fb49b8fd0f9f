#include "Process/PlatformLib/GameServer.h"

namespace PlatformLib {

// The game configuration, created before the connection once it exists,
// joins here.
GameServer::GameServer()
    : m_Connection(new GameServerConnection()),
      m_TransactionManager(new GameServerTransactionManager(m_Connection.Get())) {}

GameServer::~GameServer() = default;

void GameServer::Setup(const GameServerConnectionParams& params) {
    m_Params = params;
    m_HasParams = true;
}

void GameServer::Connect() {
    if (m_HasParams) m_Connection->Connect(m_Params);
}

} // namespace PlatformLib
