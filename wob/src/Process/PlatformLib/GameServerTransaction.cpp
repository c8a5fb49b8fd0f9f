/*
 * Carries a request to the game server through a start exchange, the request itself and a finish
 * message. The work is split over m_Step: the transaction's OnWork advances it when something is
 * sent, and the manager's OnDataReceived advances it when a reply arrives, or ends it with an
 * error. m_Current is the transaction whose start is under way and receives the start reply; later
 * responses are matched in m_Transactions by id and key. OnStop sends the finish message and makes
 * the manager drop its references.
 */
#include "Process/PlatformLib/GameServerTransaction.h"

namespace PlatformLib {

// --------------------------------------------------- GameServerTransaction

GameServerTransaction::GameServerTransaction(GameServerTransactionManager* manager, Qe::PureString name, u64 startValue,
                                             bool requiresSignIn)
    : Process(name, true), m_StartValue(startValue), m_RequiresSignIn(requiresSignIn), m_Manager(manager) {}

GameServerTransaction::~GameServerTransaction() = default;

eGameServerConnectionState GameServerTransaction::ConnectionState() const {
    return m_Manager ? m_Manager->GetConnectionState() : eGameServerConnectionState::Disconnected;
}

RCOReference<WriteBuffer> GameServerTransaction::CreateSendBuffer(eGameServerTransactionCommand command, char service,
                                                                  int size) {
    // The header is 1 + 8 + 8 + 1 = 18 bytes. Without a manager the channel byte 'T' is written
    // here by hand, which makes 19.
    RCOReference<WriteBuffer> buffer = m_Manager ? m_Manager->GameServerChannel::CreateSendBuffer(size + 18)
                                                 : TCPChannel::CreateSendBuffer(size + 19);
    if (!m_Manager) buffer->WriteUInt8('T');
    buffer->WriteUInt8(command);
    buffer->WriteUInt64(m_TransactionID);
    buffer->WriteUInt64(m_TransactionKey);
    buffer->WriteUInt8(static_cast<u8>(service));
    return buffer;
}

void GameServerTransaction::SendStartMsg() {
    if (!m_Manager) return;
    // Command and start value, 1 + 8 bytes. CreateSendBuffer of this class is not used because
    // there is no id or key before the reply.
    RCOReference<WriteBuffer> message = m_Manager->GameServerChannel::CreateSendBuffer(9);
    message->WriteUInt8(kGSTransactionStart);
    message->WriteUInt64(m_StartValue);
    m_Manager->Send(message);
}

void GameServerTransaction::SendFinishMsg() {
    if (!m_Manager || ConnectionState() != eGameServerConnectionState::SignedIn) return;
    m_Manager->Send(CreateSendBuffer(kGSTransactionFinish, 0, 0));
}

bool GameServerTransaction::OnWork(double) {
    using S = eGameServerConnectionState;
    const S state = ConnectionState();
    // Checked ahead of the steps, so it also ends a transaction that is still queued for its turn
    // or waiting for a reply.
    if (m_StateTime > kTimeLimit) {
        SetError(13);
        return true;
    }
    // While still idle, a transaction gets kConnectionGrace seconds for the connection to become
    // usable. One that needs sign-in and sees Connected waits at 1.5 seconds and fails with error
    // 3 at 2.0. Past TxIdle there is no grace: losing the connection fails it at once.
    const bool ready = state >= S::Connected && (!m_RequiresSignIn || state == S::SignedIn);
    if (m_Step == TxIdle && !ready &&
        (state == S::Disconnected || state == S::Connected || state == S::SignedIn) && m_StateTime < kConnectionGrace)
        return false;
    if (m_RequiresSignIn && state != S::SignedIn) {
        SetError(3);
        return true;
    }
    if (!m_RequiresSignIn && (state == S::Disconnected || state == S::Connecting)) {
        SetError(2);
        return true;
    }
    switch (m_Step) {
    case TxIdle:
        // Another start exchange in progress keeps this one idle; it asks again on the next tick.
        if (!CanStart() || !m_Manager || !m_Manager->CanCreateNewGameServerTransaction()) return false;
        m_Step = TxStart;
        [[fallthrough]];
    case TxStart:
        // Registered before the start message goes out, because the reply is routed through
        // m_Current and the later response through the list.
        m_Manager->SetCurrent(this);
        m_Manager->AddTransaction(this);
        SendStartMsg();
        m_Step = TxAwaitStart;
        return false;
    case TxAwaitStart:
    case TxAwaitResult: return false;
    case TxSendRequest:
        // Reached once the start reply has delivered id and key. Without a request the transaction
        // is finished after the start exchange alone.
        if (!HasRequest()) return true;
        m_Manager->Send(CreateRequest());
        m_Step = TxAwaitResult;
        return false;
    case TxDone: return true;
    default: return true;
    }
}

bool GameServerTransaction::OnStop(double) {
    SendFinishMsg();
    // The temporary reference keeps this object alive while the manager lets go of its own
    // references.
    if (m_Manager) m_Manager->FinishGameServerTransaction(RCOReference<GameServerTransaction>(this));
    return true;
}

// -------------------------------------------- GameServerTransactionManager

GameServerTransactionManager::GameServerTransactionManager(GameServerConnection* connection)
    : Process("GameServerTransactionManager", true),
      GameServerChannel(connection, 'T', "GameServerTransactionManager") {}

GameServerTransactionManager::~GameServerTransactionManager() = default;

eGameServerConnectionState GameServerTransactionManager::GetConnectionState() const {
    GameServerConnection* connection = GetConnection();
    return connection ? connection->GetConnectionState() : eGameServerConnectionState::Disconnected;
}

bool GameServerTransactionManager::CanCreateNewGameServerTransaction() {
    // A transaction that finished without its start reply would otherwise hold the slot and block
    // every later start.
    if (m_Current && m_Current->GetState() == eProcessState::Finished) FinishGameServerTransaction(m_Current);
    return m_Current.IsNull();
}

void GameServerTransactionManager::FinishGameServerTransaction(RCOReference<GameServerTransaction> transaction) {
    // The parameter is a copy, so it stays valid even when the caller passed m_Current itself. The
    // loop below runs backwards so that a removal does not skip an entry.
    if (m_Current == transaction) m_Current.Clear();
    for (int i = m_Transactions.count - 1; i >= 0; --i)
        if (m_Transactions.items[i] == transaction) m_Transactions.removeAt(i);
}

void GameServerTransactionManager::OnDataReceived(ReadBuffer& reply) {
    if (reply.GetRemaining() < 1) return;
    const u8 kind = reply.ReadUInt8();
    if (kind == kGSTransactionStart) {
        RCOReference<GameServerTransaction> current = m_Current;
        // Id and key take 16 bytes. A shorter reply fails the current transaction instead of being
        // read past its end.
        if (reply.GetRemaining() < 16) {
            if (current && current->IsInWaitingStep()) {
                current->SetError(4);
                current->SetStep(GameServerTransaction::TxDone);
            }
            return;
        }
        const u64 id = reply.ReadUInt64();
        const u64 key = reply.ReadUInt64();
        // The acceptance byte is optional: 16 bytes mean accepted, and a 17th refuses only when it
        // is 0.
        const bool accepted = reply.GetRemaining() < 1 || reply.ReadUInt8() != 0;
        if (current) {
            if (accepted) {
                current->SetIDAndKey(id, key);
                // The step moves only out of TxAwaitStart, so a repeated start reply cannot send
                // the request twice.
                if (current->GetStep() == GameServerTransaction::TxAwaitStart)
                    current->SetStep(GameServerTransaction::TxSendRequest);
            } else if (current->IsInWaitingStep()) {
                current->SetError(14);
                current->SetStep(GameServerTransaction::TxDone);
            }
        }
        // Frees the slot after an acceptance or a refusal, so the next transaction can start while
        // this one waits for its result.
        m_Current.Clear();
    } else if (kind == kGSTransactionRequest) {
        // Id, key and code take 17 bytes. Without them no transaction can be identified, so the
        // error is set on the manager.
        if (reply.GetRemaining() < 17) {
            SetError(4);
            return;
        }
        const u64 id = reply.ReadUInt64();
        const u64 key = reply.ReadUInt64();
        const u8 code = reply.ReadUInt8();
        GameServerTransaction* transaction = nullptr;
        for (int i = 0; i < m_Transactions.count && !transaction; ++i)
            if (m_Transactions.items[i]->GetTransactionID() == id) transaction = m_Transactions.items[i].Get();
        if (!transaction || transaction->GetTransactionKey() != key) return;
        // Holds the transaction through ProcessResult, which may cause the list to drop it before
        // its step is set.
        RCOReference<GameServerTransaction> keep(transaction);
        if (code == 0) {
            // Only the first result is processed; a duplicate finds TxDone and is ignored.
            if (transaction->GetStep() == GameServerTransaction::TxAwaitResult) {
                transaction->ProcessResult(reply);
                transaction->SetStep(GameServerTransaction::TxDone);
            }
        } else if (transaction->IsInWaitingStep()) {
            // A non-zero response code becomes the transaction's error unchanged.
            transaction->SetError(code);
            transaction->SetStep(GameServerTransaction::TxDone);
        }
    }
    // Other kinds are not part of the protocol: dropped.
}

} // namespace PlatformLib
