#pragma once
// Account requests to the game server as transactions on channel 'T': a
// start exchange gives the transaction an id and a key, then the request
// tagged with both is sent, its response handed to the subclass, and a
// finish message closes it on the server. The manager is the channel: it
// runs one start exchange at a time and routes responses by id and key.
#include "Process/PlatformLib/GameServerConnection.h"

namespace PlatformLib {

enum eGameServerTransactionCommand : u8 {
    kGSTransactionStart = 0,
    kGSTransactionRequest = 1,
    kGSTransactionFinish = 2,
};

class GameServerTransactionManager;

class GameServerTransaction : public Process {
public:
    enum eStep : s32 { TxIdle, TxStart, TxAwaitStart, TxSendRequest, TxAwaitResult, TxDone };

    static constexpr double kTimeLimit = 30.0;
    static constexpr double kConnectionGrace = 2.0;

    GameServerTransaction(GameServerTransactionManager* manager, Qe::PureString name, u64 startValue,
                          bool requiresSignIn);
    ~GameServerTransaction() override;

    bool OnWork(double dt) override;
    bool OnCancel(double dt) override { return OnStop(dt); }
    bool OnStop(double dt) override;

    virtual bool HasRequest() { return true; }
    virtual bool CanStart() { return true; }
    // The request, made with CreateSendBuffer(kGSTransactionRequest, ...).
    virtual RCOReference<WriteBuffer> CreateRequest() = 0;
    // The read position is after the response code; the body is outside
    // input and must be read against GetRemaining().
    virtual void ProcessResult(ReadBuffer& result) = 0;

    // A frame buffer with `size` + 18 payload bytes after the channel byte:
    // command, id, key and service are written, the caller appends `size`.
    RCOReference<WriteBuffer> CreateSendBuffer(eGameServerTransactionCommand command, char service, int size);
    void SendStartMsg();
    // Only while signed in.
    void SendFinishMsg();

    int GetStep() const { return m_Step; }
    void SetStep(int step) { m_Step = step; }
    u64 GetTransactionID() const { return m_TransactionID; }
    u64 GetTransactionKey() const { return m_TransactionKey; }
    void SetIDAndKey(u64 id, u64 key) {
        m_TransactionID = id;
        m_TransactionKey = key;
    }
    bool IsInWaitingStep() const { return m_Step == TxAwaitStart || m_Step == TxAwaitResult; }
    bool RequiresSignIn() const { return m_RequiresSignIn; }

protected:
    eGameServerConnectionState ConnectionState() const;

    s32 m_Step = TxIdle;
    u64 m_TransactionID = 0;
    u64 m_TransactionKey = 0;
    u64 m_StartValue;
    bool m_RequiresSignIn;
    GameServerTransactionManager* m_Manager; // not owning
};

class GameServerTransactionManager : public Process, public GameServerChannel {
public:
    explicit GameServerTransactionManager(GameServerConnection* connection);
    ~GameServerTransactionManager() override;

    bool OnWork(double) override { return false; }
    void OnDataReceived(ReadBuffer& reply) override;

    bool CanCreateNewGameServerTransaction();
    void FinishGameServerTransaction(RCOReference<GameServerTransaction> transaction);

    GameServerTransaction* GetCurrent() const { return m_Current.Get(); }
    void SetCurrent(GameServerTransaction* transaction) { m_Current = transaction; }
    void AddTransaction(GameServerTransaction* transaction) { m_Transactions.add(transaction); }
    int GetTransactionCount() const { return m_Transactions.count; }
    eGameServerConnectionState GetConnectionState() const;

private:
    RCOReference<GameServerTransaction> m_Current;
    Qe::DynamicArray<RCOReference<GameServerTransaction>> m_Transactions;
};

} // namespace PlatformLib
