#include "Process/PlatformLib/GameServer.h"

#include "Process/PlatformLib/GameServerConfig.h"

namespace PlatformLib {

// The game configuration exists whenever the game server does: it is made
// first, before the connection.
GameServer::GameServer()
    : m_Config(CreateConfig()),
      m_Connection(new GameServerConnection()),
      m_TransactionManager(new GameServerTransactionManager(m_Connection.Get())) {}

GameServer::~GameServer() = default;

bool GameServer::CreateConfig() { return GameServerConfig::Get() != nullptr; }

void GameServer::Setup(const GameServerConnectionParams& params) {
    m_Params = params;
    m_HasParams = true;
}

void GameServer::Connect() {
    if (m_HasParams) m_Connection->Connect(m_Params);
}

} // namespace PlatformLib
