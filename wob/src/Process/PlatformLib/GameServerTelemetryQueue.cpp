// The telemetry send queue: event groups with their rate limit and resends,
// and the saved file "GameStateCache.dat".
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/System.h"

#include <climits>

namespace PlatformLib {

namespace {
// Stored values carry a u16 length in the file, so a longer value cannot be described and is left
// out of the save.
constexpr int kMaxStoredLength = 0xFFFF;
// The file holds the user count in one byte; users beyond the limit are not written.
constexpr int kMaxSavedUsers = 255;
constexpr u64 kLatestUnixTime = 253402300799ull; // 9999-12-31T23:59:59Z
} // namespace

// ------------------------------------------------------------------ sending

bool GameServerTelemetry::SendingAllowedOnConnection() const {
    // Telemetry yields to other traffic: it needs a connection that is Connected or at least
    // SignedIn, and a channel whose queue has drained completely.
    if (!m_ConnectionReference) return false;
    const eGameServerConnectionState state = m_ConnectionReference->GetConnectionState();
    if (state != eGameServerConnectionState::Connected && state < eGameServerConnectionState::SignedIn) return false;
    TCPChannel* channel = m_ConnectionReference->GetChannel();
    return channel && channel->GetQueuedBytes() == 0;
}

// Decides on each check whether to resend the outstanding group or build a new one. While m_Group
// still holds records no new group is opened, so at most one is in flight. Forcing waives the size
// and timeout conditions, but not the cool-down, the connection test or the Wi-Fi setting.
void GameServerTelemetry::CheckSendData(bool force) {
    PLockScope scope(m_Lock);
    const int avail = GetAvailableEventData();
    const double now = TelemetrySecondsSinceStart();
    const double sinceSend = now - m_LastSendTime;
    const double elapsed = now - m_LastCheckTime;
    int budget = m_Allowance;
    if (!force) {
        const int rate = ConnectionType() > 3 ? m_Settings.wifiRateKbps : m_Settings.miscRateKbps;
        // One kbit/s is 125 bytes per second, and 0.5 rounds to the nearest byte. At a rate of 8,
        // two seconds since the last send give 2000.5, so the budget grows by 2000 bytes.
        double growth = sinceSend * rate * 125.0 + 0.5;
        // Hours without a send would overflow the count; a group never
        // needs more than one packet's worth anyway.
        if (growth > INT_MAX / 4) growth = INT_MAX / 4;
        if (growth > 0) budget += static_cast<int>(growth);
    }
    // Both timers are brought up to date before any early return, so the resend delay keeps
    // running while sending is held back.
    m_LastCheckTime = now;
    m_ResendTimer -= elapsed;
    // A gap of more than a second (or a clock set back) pauses sending.
    if (elapsed > 1.0 || elapsed < 0.0) {
        m_CoolDown = 1.0;
        return;
    }
    m_CoolDown -= elapsed;
    // The cool-down must fall below zero, not just reach it. After a pause sets it to 1.0, checks
    // 0.25 s apart bring it to 0.0 on the fourth, and only the fifth may send.
    if (!(m_CoolDown < 0.0)) return;
    if (avail < GSEventGroup::kHeaderSize + 1) return;
    if (!(avail >= m_Settings.sendSizeB || force || sinceSend > m_Settings.sendTimeoutSec)) return;
    if (!SendingAllowedOnConnection()) return;
    if (m_Settings.wifiOnly && ConnectionType() < GSConnectionType_Wifi) return;
    m_LastSendTime = now;
    int sent = 0;
    if (m_Group.recordCount > 0) {
        // The group's records are part of the queued bytes; its header is
        // not, so comparing with the whole size would never resend a group
        // that holds everything queued.
        if (avail < m_Group.size - GSEventGroup::kHeaderSize || m_ResendTimer > 0.0) return;
        m_ResendTimer = m_Settings.resendDelaySec;
        // Stops at 255 because the counter is a single byte in the group header and would
        // otherwise wrap to 0, making the group look unsent to OnAcknowledged.
        if (m_Group.resendCounter < 255) ++m_Group.resendCounter;
        SendGroup();
        sent = m_Group.size;
    } else {
        const int n = budget < m_Settings.packetSizeB ? budget : m_Settings.packetSizeB;
        if (n < 1) return;
        sent = SendData(n);
    }
    const int allowance = m_Allowance + budget - sent;
    m_Allowance = allowance < m_Settings.packetSizeB ? allowance : m_Settings.packetSizeB;
}

// Fills the header for a new group. It replaces whatever m_Group held, so callers must be done
// with the previous group, and it expects the lock to be held.
void GameServerTelemetry::OpenGroup(u64 userID) {
    m_Group.Empty();
    m_Group.titleNumber = static_cast<u16>(m_ConnectionReference ? m_ConnectionReference->GetTitleNumber() : 0);
    m_Group.userID = userID;
    if (!m_HasDeviceID) { // read from the keychain once
        m_DeviceID = System::Get()->GetDeviceID();
        m_HasDeviceID = true;
    }
    m_Group.deviceID = m_DeviceID;
    m_Group.platform = static_cast<u8>(GetGSPlatform());
    m_Group.connectionType = static_cast<u8>(ConnectionType());
    m_Group.resendCounter = 0;
    // Taken before SendData counts the new records, so it is the number of records sent before
    // this group. If 120 have gone out and this group takes 5, it carries 120 and the next one
    // 125.
    m_Group.runningNumber = m_SentRecords;
    CollectEventGarbage();
}

// Writes the kept group again into a fresh message; only the header's resend counter has moved on
// since the last attempt.
void GameServerTelemetry::SendGroup() {
    RCOReference<WriteBuffer> message = CreateSendBuffer(Command_EventGroup, m_Group.size);
    m_Group.Write(*message);
    Send(message);
}

// Moves records from the queue into a new group of at most maxBytes, header included, and returns
// the bytes written. CheckSendData calls it with m_Lock already held, so the lock must allow
// re-entry by the same thread.
int GameServerTelemetry::SendData(int maxBytes) {
    PLockScope scope(m_Lock);
    GSEventPacket* head = m_SendQueue.Peek();
    // A group carries one user id, so the first queued record decides whose records it takes.
    OpenGroup(head ? head->userID : 0);
    while ((head = m_SendQueue.Peek()) != nullptr) {
        const int length = head->buffer ? head->buffer->GetLength() : 0;
        if (length > GetMaxRecordSize()) {
            // Queued under a larger packet size: it can never be sent.
            GSEventPacket dropped;
            m_SendQueue.Pop(dropped);
            LogMessage(eLogLevel::Warning, "Telemetry record larger than a group, dropped");
            continue;
        }
        // Stops at the first record that does not fit instead of looking for a smaller one behind
        // it, which keeps the queue's order. A record of another user also ends the group and
        // waits for the next.
        if (m_Group.size + length > maxBytes || m_Group.count >= GSEventGroup::kMaxRecords ||
            head->userID != m_Group.userID)
            break;
        GSEventPacket packet;
        m_SendQueue.Pop(packet);
        // The cast moves the reference out of the local packet, so the group becomes the holder of
        // the buffer.
        m_Group.records[m_Group.count++] = static_cast<RCOReference<WriteBuffer>&&>(packet.buffer);
        m_Group.size += length;
        // count is the number of buffers and recordCount the number of event records. They match
        // here, but a group restored by LoadGroup has all its records in one buffer.
        m_Group.recordCount = static_cast<u16>(m_Group.count);
        ++m_SentRecords;
    }
    RCOReference<WriteBuffer> message = CreateSendBuffer(Command_EventGroup, m_Group.size);
    m_Group.Write(*message);
    const int size = message->GetPosition();
    Send(message);
    m_ResendTimer = m_Settings.resendDelaySec;
    return size;
}

// A nonzero status keeps the group, and CheckSendData sends it again once the resend timer runs
// out. Status 0, or a counter that has reached kMaxResends, empties it and makes room for a new
// group.
void GameServerTelemetry::OnAcknowledged(u8 status) {
    PLockScope scope(m_Lock);
    if (status != 0 && m_Group.resendCounter < kMaxResends) return;
    m_Group.Empty();
    CollectEventGarbage();
}

// -------------------------------------------------------------- user values

void GameServerTelemetry::SaveUserData() {
    PLockScope scope(m_Lock);
    auto store = [this](HashMap<int, RCOReference<WriteBuffer>>& map, int id, int size, auto&& write) {
        RCOReference<WriteBuffer>& slot = map[id];
        // A slot is reused while it is large enough. Its length is then set from the write
        // position, since the value may have shrunk: a string going from "Hello" to "Hi" needs 5
        // bytes instead of 8.
        if (!slot || slot->GetCapacity() < size) slot = m_UserData.GetBuffer(size, 0);
        slot->SetPosition(0);
        write(*slot);
        slot->SetLength(slot->GetPosition());
    };
    for (auto it = m_Parameters.GetIterator(); it.IsValid(); it.Next())
        if (GameServerParameterBase* p = it.Value())
            store(m_CurrentUser->parameterValues, p->GetID(), p->GetDataSize(), [p](WriteBuffer& b) { p->Write(b); });
    for (auto it = m_States.GetIterator(); it.IsValid(); it.Next())
        if (GameServerStateBase* s = it.Value())
            store(m_CurrentUser->stateValues, s->GetID(), s->GetDataSize(), [s](WriteBuffer& b) { s->Write(b); });
}

// The reverse of SaveUserData. An object without a stored value keeps what it has. Reading a
// parameter calls its valueChanged handlers and triggers a changed event even if the value is the
// same, while reading a state reports nothing.
void GameServerTelemetry::LoadUserData() {
    PLockScope scope(m_Lock);
    for (auto it = m_Parameters.GetIterator(); it.IsValid(); it.Next()) {
        GameServerParameterBase* p = it.Value();
        if (!p) continue;
        RCOReference<WriteBuffer>* stored = m_CurrentUser->parameterValues.Find(p->GetID());
        if (!stored || !*stored || (*stored)->GetLength() == 0) continue;
        ReadBuffer reader(*stored);
        // The version decides how string lengths are read, so m_FileVersion must be set before
        // this runs.
        p->Read(reader, m_FileVersion);
    }
    for (auto it = m_States.GetIterator(); it.IsValid(); it.Next()) {
        GameServerStateBase* s = it.Value();
        if (!s) continue;
        RCOReference<WriteBuffer>* stored = m_CurrentUser->stateValues.Find(s->GetID());
        if (!stored || !*stored || (*stored)->GetLength() == 0) continue;
        ReadBuffer reader(*stored);
        s->Read(reader, m_FileVersion);
    }
}

// -------------------------------------------------------------------- files

void GameServerTelemetry::Save() {
    if (m_Exiting) return;
    // The lock stays held from measuring to writing, so the queue and values cannot change in
    // between and the buffer size matches what is written. The two calls belong together, in this
    // order and on one thread.
    const int length = GetDataLength(); // leaves the lock held
    RCOReference<WriteBuffer> out(new WriteBuffer(length));
    SaveToStream(*out);                 // releases it
    RCOReference<SaveFileToCacheJob> job(new SaveFileToCacheJob("GameStateCache.dat", out, FileSecurity_Sealed));
    job->Start();
    if (job->HasError()) LogMessage(eLogLevel::Warning, "Telemetry state not saved");
}

namespace {
// Bytes needed for the entries of one map, each a u16 id, a u16 length and the data: values of 9
// and 5 bytes take 13 + 9 = 22. The u16 entry count in front is not included; GetDataLength adds
// it.
int StoredValuesLength(const HashMap<int, RCOReference<WriteBuffer>>& map, int& count) {
    int size = 0;
    count = 0;
    for (auto it = map.GetIterator(); it.IsValid(); it.Next()) {
        const int n = it.Value() ? it.Value()->GetLength() : 0;
        if (n > kMaxStoredLength || count == 0xFFFF) continue;
        size += 4 + n;
        ++count;
    }
    return size;
}

void WriteStoredValues(WriteBuffer& out, const HashMap<int, RCOReference<WriteBuffer>>& map) {
    int count = 0;
    // The count precedes the entries, so it is worked out first. The loop below must skip and stop
    // by the same rules, or the count would not match the entries.
    StoredValuesLength(map, count);
    out.WriteUInt16(static_cast<u16>(count));
    int written = 0;
    for (auto it = map.GetIterator(); it.IsValid() && written < count; it.Next()) {
        const int n = it.Value() ? it.Value()->GetLength() : 0;
        if (n > kMaxStoredLength) continue;
        // Ids must fit 16 bits, because LoadStoredValues reads them back as u16 and LoadUserData
        // looks values up by that id.
        out.WriteUInt16(static_cast<u16>(it.Key()));
        out.WriteUInt16(static_cast<u16>(n));
        if (n > 0) out.Write(n, it.Value()->GetData());
        ++written;
    }
}
} // namespace

// Returns the exact size SaveToStream will write and leaves m_Lock held for it. Delayed events,
// sequence numbers and user values are brought up to date first, since they can change what is
// measured. Any change to the file layout must be made here, in SaveToStream and in LoadFromStream
// alike.
int GameServerTelemetry::GetDataLength() {
    m_Lock.Lock(true);
    CheckDelayedEvents(true);
    for (int i = 0; i < m_EventTypes.count; ++i) m_EventTypes.items[i]->SaveNextID();
    SaveUserData();
    // 15 is the version (1), the two record counters (8), the event type count (2) and the queue
    // count (4). Each type adds a u16 id and a u32 number, so ten types make 75.
    int size = 15 + 6 * static_cast<int>(GameServerEventType::NextIDMap().GetSize());
    // The queue is indexed from 1. Each record has 11 bytes in front: priority (1), user id (8)
    // and length (2).
    for (int i = 1; i <= m_SendQueue.GetCount(); ++i) size += 11 + m_SendQueue.At(i).buffer->GetLength();
    size += 1;
    const int users = m_Users.count < kMaxSavedUsers ? m_Users.count : kMaxSavedUsers;
    for (int i = 0; i < users; ++i) {
        int count = 0;
        // 12 is the user id (8) and the two u16 entry counts.
        size += 12 + StoredValuesLength(m_Users.items[i]->parameterValues, count) +
                StoredValuesLength(m_Users.items[i]->stateValues, count);
    }
    // 12 is the snapshot time (8) and the group size field (4); m_Group.size already includes the
    // group header.
    size += m_Group.size + 12;
    return size;
}

// Must follow GetDataLength on the same thread: it relies on the lock taken there and releases it
// at the end.
void GameServerTelemetry::SaveToStream(WriteBuffer& out) {
    out.WriteUInt8(kFileVersion);
    out.WriteUInt32(m_RecordsQueued);
    out.WriteUInt32(m_SentRecords);
    GameServerEventType::Save(out);
    out.WriteUInt32(static_cast<u32>(m_SendQueue.GetCount()));
    for (int i = 1; i <= m_SendQueue.GetCount(); ++i) {
        const GSEventPacket& packet = m_SendQueue.At(i);
        out.WriteUInt8(packet.GetPriority());
        out.WriteUInt64(packet.userID);
        out.WriteUInt16(static_cast<u16>(packet.buffer->GetLength()));
        out.Write(packet.buffer->GetLength(), packet.buffer->GetData());
    }
    const int users = m_Users.count < kMaxSavedUsers ? m_Users.count : kMaxSavedUsers;
    out.WriteUInt8(static_cast<u8>(users));
    for (int i = 0; i < users; ++i) {
        out.WriteUInt64(m_Users.items[i]->userID);
        WriteStoredValues(out, m_Users.items[i]->parameterValues);
        WriteStoredValues(out, m_Users.items[i]->stateValues);
    }
    out.WriteUInt64(static_cast<u64>(m_LastSnapshotTime.ToUnixTime()));
    out.WriteUInt32(static_cast<u32>(m_Group.size));
    m_Group.Write(out);
    m_Lock.Unlock();
}

// False covers a job still running as well as an empty or unusable file, so the result alone does
// not tell whether trying later could help.
bool GameServerTelemetry::Load() {
    if (!m_LoadJob || !m_LoadJob->IsFinished()) return false;
    RCOReference<DataBuffer> data = m_LoadJob->GetResult();
    if (!data || data->GetLength() == 0) return false;
    ReadBuffer reader(data);
    return LoadFromStream(reader);
}

// The packets and the group let go of their buffers before the queues those buffers can come from
// are removed.
void GameServerTelemetry::DiscardQueue() {
    m_SendQueue.Clear();
    m_Group.Empty();
    m_Queues.removeAll();
}

bool GameServerTelemetry::LoadPackets(ReadBuffer& in, u8 version) {
    const u32 count = in.ReadUInt32();
    // Before version 4 a record had no user id, only priority and length (3 bytes), and is
    // credited to the connection's user.
    const int header = version >= 4 ? 11 : 3;
    for (u32 i = 0; i < count; ++i) {
        if (in.GetRemaining() < header) return false;
        const eGSEventPriority priority = in.ReadUInt8();
        const u64 user = version >= 4 ? in.ReadUInt64() : ConnectionUserID();
        const int length = in.ReadUInt16();
        if (length > in.GetRemaining()) return false;
        // The packet size may have been larger when the file was saved, and nothing shorter than
        // an event header can be a record. Such an entry is stepped over by its length, so the
        // next one is still read from the right place.
        if (length > GetMaxRecordSize() || length < GameServerEvent::kHeaderSize) {
            LogMessage(eLogLevel::Warning, "Saved telemetry record cannot be sent, dropped");
            in.SetPosition(in.GetPosition() + length);
            continue;
        }
        RCOReference<WriteBuffer> buffer = CreateEventPacket(user, priority, length);
        buffer->Write(length, in.GetData() + in.GetPosition());
        // The copy above takes the bytes directly from the reader's data, which does not move its
        // position.
        in.SetPosition(in.GetPosition() + length);
    }
    return true;
}

namespace {
// Outside input: every entry is checked against the bytes left.
bool LoadStoredValues(ReadBuffer& in, HashMap<int, RCOReference<WriteBuffer>>& map,
                      DynamicRingBuffer<65536>& ring) {
    // False means the data ended early; entries read up to then stay in the map. If an id occurs
    // twice, the later value replaces the earlier one.
    if (in.GetRemaining() < 2) return false;
    const int count = in.ReadUInt16();
    for (int i = 0; i < count; ++i) {
        if (in.GetRemaining() < 4) return false;
        const int id = in.ReadUInt16();
        const int length = in.ReadUInt16();
        if (length > in.GetRemaining()) return false;
        RCOReference<WriteBuffer> buffer = ring.GetBuffer(length, 0);
        buffer->SetPosition(0);
        buffer->Write(length, in.GetData() + in.GetPosition());
        in.SetPosition(in.GetPosition() + length);
        map[id] = buffer;
    }
    return true;
}
} // namespace

bool GameServerTelemetry::LoadUsers(ReadBuffer& in, u8 version) {
    // Older files hold the values of a single user, with neither a count nor an id, and these go
    // to the connection's user.
    const int count = version >= 4 ? in.ReadUInt8() : 1;
    for (int i = 0; i < count; ++i) {
        u64 id = ConnectionUserID();
        if (version >= 4) {
            if (in.GetRemaining() < 8) return false;
            id = in.ReadUInt64();
        }
        RCOReference<GSTUser> user = GetUser(id);
        if (!LoadStoredValues(in, user->parameterValues, m_UserData)) return false;
        if (!LoadStoredValues(in, user->stateValues, m_UserData)) return false;
    }
    return true;
}

// Restores the group that was awaiting acknowledgement, so it can be resent. The caller empties
// m_Group first; a return before the fields are read therefore leaves no group.
void GameServerTelemetry::LoadGroup(ReadBuffer& in) {
    if (in.GetRemaining() < 4) return;
    const u32 size = in.ReadUInt32();
    // Compared as unsigned, so a huge size is refused before the cast to int could make it
    // negative.
    if (size > static_cast<u32>(in.GetRemaining())) return;
    const int end = in.GetPosition() + static_cast<int>(size);
    const u8 format = in.ReadUInt8();
    // The fields read below add up to 28 bytes; from format 4 on an eight-byte checksum follows
    // the format byte.
    const int header = format >= 4 ? GSEventGroup::kHeaderSize : 28;
    if (static_cast<int>(size) < header) return;
    const int records = static_cast<int>(size) - header;
    // A group must still fit one message.
    if (records + GSEventGroup::kHeaderSize > kMaxPacketSize) {
        LogMessage(eLogLevel::Warning, "Saved telemetry group too large, dropped");
        return;
    }
    if (format >= 4) in.ReadUInt64(); // the checksum is not verified
    m_Group.titleNumber = in.ReadUInt16();
    m_Group.resendCounter = in.ReadUInt8();
    m_Group.userID = in.ReadUInt64();
    m_Group.deviceID = in.ReadUInt64();
    m_Group.platform = in.ReadUInt8();
    m_Group.connectionType = in.ReadUInt8();
    m_Group.runningNumber = in.ReadUInt32();
    m_Group.recordCount = in.ReadUInt16();
    if (m_Group.recordCount > 0 && records > 0) {
        // Carved from a record queue, so the bytes count as queued data.
        if (m_Queues.count == 0) m_Queues.add(RCOReference<GSEventQueue>(new GSEventQueue(kGSEventPriorityDefault)));
        RCOReference<WriteBuffer> buffer = m_Queues.items[0]->buffers.GetBuffer(records, 0);
        buffer->SetPosition(0);
        buffer->Write(records, in.GetData() + in.GetPosition());
        // The record boundaries are not needed for resending, so all records stay one block in a
        // single buffer, while recordCount keeps the true number for the header.
        m_Group.records[0] = buffer;
        m_Group.count = 1;
    } else {
        m_Group.recordCount = 0;
    }
    // Sized with the current header, since a group from an older format is written out in the
    // current one when resent.
    m_Group.size = records + GSEventGroup::kHeaderSize;
    in.SetPosition(end);
}

// Replaces the present state rather than merging with it: records queued before the load are
// discarded and the counters overwritten. A file cut short still returns true and keeps the
// entries read so far.
bool GameServerTelemetry::LoadFromStream(ReadBuffer& in) {
    PLockScope scope(m_Lock);
    if (in.GetRemaining() < 1) return false;
    const u8 version = in.ReadUInt8();
    if (version < 1 || version > kFileVersion) {
        LogMessage(eLogLevel::Warning, "Telemetry state file of an unknown version, ignored");
        return false;
    }
    m_FileVersion = version;
    m_RecordsQueued = in.ReadUInt32();
    m_SentRecords = in.ReadUInt32();
    GameServerEventType::Load(in);
    // The shared map has to be loaded first, as each event type takes its next number from it.
    for (int i = 0; i < m_EventTypes.count; ++i) m_EventTypes.items[i]->Load();

    DiscardQueue();
    m_UserData.Clear();
    // Remembered before the users are dropped, so the same user can be made current again, even
    // when the file is cut short or does not contain them.
    const u64 currentID = m_CurrentUser->userID;
    m_Users.removeAll();
    m_CurrentUser.Clear();
    // If the packets end early, the reader's position no longer marks the start of the users, so
    // they are not read at all.
    const bool sound = LoadPackets(in, version) && LoadUsers(in, version);
    m_CurrentUser = GetUser(currentID);
    LoadUserData();
    m_Group.Empty();
    if (!sound) return true; // cut short: what was sound is kept
    if (in.GetRemaining() >= 8) {
        const u64 snapshot = in.ReadUInt64();
        // An implausible time is ignored and the previous snapshot time stays.
        if (snapshot <= kLatestUnixTime) m_LastSnapshotTime.FromUnixTime(snapshot);
        if (version >= 3) LoadGroup(in);
    }
    return true;
}

} // namespace PlatformLib
