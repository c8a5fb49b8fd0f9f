#pragma once
// The common ground of the event and telemetry tests:
//   - EventCatch listens on event records and notes each event's class name
//     (and whatever a test reads from it during the call);
//   - TestCatalogue fills eventHooks with a few catalogue entries;
//   - RunningTable enters a table flow object with a stand-in logic table as
//     the running table, and leaves it again;
//   - EventsTelemetry is one telemetry service for the whole program, on no
//     connection and no time service, never run by the process manager: the
//     records it queues are read back as bytes, and the catalogue's states
//     and parameters are put back to their initial values between tests.
#include "Events/EventEmitterRTIClass.h"
#include "Events/EventHooks.h"
#include "Events/Metrics/GameServerTelemetryCatalogue.h"
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "qe/Loadable.h"
#include "shell/Globals.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"
#include "table/TableGuiHooks.h"
#include "tablelist/TableInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace EventsTest {

inline std::string Str(Qe::PureString s) { return s.data() ? std::string(s.data(), static_cast<size_t>(s.length())) : ""; }

inline Qe::Ucs2 Ucs2Of(const std::u16string& text)
{
    return Qe::Ucs2(Qe::PureUcs2(reinterpret_cast<const u16*>(text.data()), static_cast<s32>(text.size())));
}

// The value of a getter property of a record, read through the record.
template <class T>
std::remove_cvref_t<T> PropertyOf(cObjectPtr event, const char* name)
{
    auto* property = dynamic_cast<tRTIPropertyBase<T>*>(event.GetClass()->GetProperty(name));
    EXPECT_NE(property, nullptr) << name;
    return property ? std::remove_cvref_t<T>(property->GetProperty(event)) : std::remove_cvref_t<T>();
}

// ---- listening ------------------------------------------------------------------------

class EventCatch {
public:
    explicit EventCatch(std::initializer_list<cClassRTIBase*> records) : m_Records(records)
    {
        for (cClassRTIBase* record : m_Records)
            cEventEmitter::EventOf(record)->Register<EventCatch, &EventCatch::OnEvent>(this);
    }
    ~EventCatch()
    {
        for (cClassRTIBase* record : m_Records) cEventEmitter::EventOf(record)->UnregisterEventHandler(this);
    }
    EventCatch(const EventCatch&) = delete;
    EventCatch& operator=(const EventCatch&) = delete;

    void OnEvent(cObjectPtr event)
    {
        names.push_back(Str(event.GetClass()->GetClassName()));
        if (inspect) inspect(event);
    }

    std::vector<std::string> names;
    // Runs during the trigger, while the handle is valid.
    std::function<void(cObjectPtr)> inspect;

private:
    std::vector<cClassRTIBase*> m_Records;
};

// ---- the catalogue --------------------------------------------------------------------

struct CatalogueEntry {
    int platformId;
    std::u16string name;
};

// eventHooks answers from `entries` while the object lives.
class TestCatalogue {
public:
    TestCatalogue() : m_Saved(eventHooks), m_SavedActive(gActiveTableID)
    {
        Entries().clear();
        Names().clear();
        eventHooks = EventHooks();
        eventHooks.platformTableId = [](int contextId) {
            auto it = Entries().find(contextId);
            return it == Entries().end() ? -1 : it->second.platformId;
        };
        eventHooks.tableName = [](int contextId) {
            auto it = Names().find(contextId);
            return it == Names().end() ? Qe::PureUcs2() : Qe::PureUcs2(it->second);
        };
    }
    ~TestCatalogue()
    {
        eventHooks = m_Saved;
        gActiveTableID = m_SavedActive;
        Entries().clear();
        Names().clear();
    }
    void Add(int contextId, int platformId, const std::u16string& name)
    {
        Entries()[contextId] = CatalogueEntry{platformId, name};
        Names()[contextId] = Ucs2Of(name);
    }

private:
    static std::map<int, CatalogueEntry>& Entries()
    {
        static std::map<int, CatalogueEntry> entries;
        return entries;
    }
    static std::map<int, Qe::Ucs2>& Names()
    {
        static std::map<int, Qe::Ucs2> names;
        return names;
    }
    EventHooks m_Saved;
    int m_SavedActive;
};

// ---- the running table ------------------------------------------------------------------

class StandInLogicTable : public LogicTable {
public:
    explicit StandInLogicTable(const TableInfo& info) : play(std::make_unique<PlayTable>(info)) { play->setLogicTable(this); }
    bool IsLoaded() const override { return true; }
    PlayTable* GetPlayTable() override { return play.get(); }
    void AddToLoadRepository(Qe::LoadRepository&, Qe::PureString, Qe::PureString) override {}
    void Initialize() override {}
    void PreProcess(float) override {}
    void PostProcess(float, bool) override {}
    void Restart() override {}
    void Shutdown() override
    {
        if (play) play->shutdown();
        play.reset();
    }
    float GetSpeedFactor() const override { return 1.0f; }
    float GetLogicTime() const override { return 0.0f; }
    float GetGameStartTime() const override { return 0.0f; }
    void SetFactorySettings() override {}
    bool SetStoredState(const char*, int) override { return false; }
    u32 GetResourceOwnerCRC() const override { return crc; }
    Qe::String GetResourceOwnerUsageReport() const override { return report; }
    u64 GetScore() override { return score; }

    std::unique_ptr<PlayTable> play;
    u32 crc = 0;
    Qe::String report;
    u64 score = 0;
};

// A table flow object entered as the switcher does up to its logic tables:
// it is the running table until the object goes.
class RunningTable {
public:
    RunningTable(int playerMode, const std::u16string& name, int contextId = 7, int platformId = 700,
                 const char* path = "tables/Mars_7.qep|")
    {
        TableInfo info;
        info.name = Ucs2Of(name);
        info.contextId = contextId;
        info.platformTableId = platformId;
        info.dataPath = Qe::String(path);
        tableGuiHooks.createLogicTable.add(HookRank::Default, &MakeLogic);
        flow = std::make_unique<GameFlowObject_Table>();
        flow->setMetaInfo(info, playerMode, "table.qem", "score.qem");
        flow->addTo(repository);
        tableGuiHooks.createLogicTable.remove(&MakeLogic);
    }
    ~RunningTable()
    {
        flow->destroy();
        flow.reset();
    }
    StandInLogicTable& Logic() const { return *static_cast<StandInLogicTable*>(flow->logicTable(0)); }
    PlayTable& Play() const { return *flow->playTable(0); }

    std::unique_ptr<GameFlowObject_Table> flow;
    Qe::LoadRepository repository;

private:
    static LogicTable* MakeLogic(TableInfo* info, int) { return new StandInLogicTable(*info); }
};

// ---- telemetry --------------------------------------------------------------------------

class EventsTelemetry {
public:
    // The one service, made on first use with the catalogue registered.
    static PlatformLib::GameServerTelemetry& Service()
    {
        static PlatformLib::GameServerTelemetry* service = Make();
        return *service;
    }

    // The catalogue's states and parameters back to their initial values,
    // quietly, and the records so far set aside.
    static void Reset()
    {
        Service();
        for (int i = 0; i < PlatformLib::GameServerTelemetryStates::Count(); ++i) {
            PlatformLib::GameServerStateBase& state = PlatformLib::GameServerTelemetryStates::At(i);
            PlatformLib::ReadBuffer in(InitialValue(state.IsCollection() ? -1 : state.GetType()));
            state.Read(in, 4);
        }
        for (int i = 0; i < PlatformLib::GameServerTelemetryParameters::Count(); ++i) {
            PlatformLib::GameServerParameterBase& parameter = PlatformLib::GameServerTelemetryParameters::At(i);
            PlatformLib::ReadBuffer in(ParameterInitial(i));
            parameter.Read(in, 4);
        }
        Mark();
    }

    // Records queued after the last Mark (or Reset), oldest first.
    static std::vector<std::string> Records()
    {
        std::vector<std::string> all = AllRecords();
        return std::vector<std::string>(all.begin() + std::min<size_t>(MarkIndex(), all.size()), all.end());
    }
    static void Mark() { MarkIndex() = AllRecords().size(); }

    // Feeds configuration text as the server's reply would.
    static bool Configure(const std::string& text)
    {
        std::string body(4, '\0');
        const unsigned size = static_cast<unsigned>(text.size());
        body[0] = static_cast<char>(size >> 24);
        body[1] = static_cast<char>(size >> 16);
        body[2] = static_cast<char>(size >> 8);
        body[3] = static_cast<char>(size);
        body += text;
        PlatformLib::ReadBuffer in(PlatformLib::DataBuffer::Copy(body.data(), static_cast<int>(body.size())));
        return Service().ProcessConfig(in);
    }
    static std::string ConfigText(const std::vector<std::pair<std::string, std::string>>& system,
                                  const std::vector<std::pair<std::string, std::string>>& game = {})
    {
        std::string text = "TelemetryClient:TelemetryClient = {\n\tSystemParameters = [\n";
        for (auto& p : system) text += "\t\t" + p.first + " = \"" + p.second + "\"\n";
        text += "\t]\n\tGameParameters = [\n";
        for (auto& p : game) text += "\t\t" + p.first + " = \"" + p.second + "\"\n";
        text += "\t]\n}\n";
        return text;
    }

    // A record's header is 15 bytes: type id (u16), sequence number (u32),
    // time stamp (s64), value count (u8).
    static int TypeOf(const std::string& record)
    {
        return (static_cast<u8>(record[0]) << 8) | static_cast<u8>(record[1]);
    }
    static int ValueCount(const std::string& record) { return static_cast<u8>(record[14]); }
    static std::string Values(const std::string& record) { return record.substr(15); }
    // The typed value encodings.
    static std::string Int(long long v)
    {
        std::string s(1, '\0');
        for (int shift = 56; shift >= 0; shift -= 8) s += static_cast<char>((static_cast<unsigned long long>(v) >> shift) & 0xFF);
        return s;
    }
    static std::string Text(const std::string& v)
    {
        return std::string{'\x04', static_cast<char>(v.size() >> 8), static_cast<char>(v.size() & 0xFF)} + v;
    }

private:
    static PlatformLib::GameServerTelemetry* Make()
    {
        auto* service = new PlatformLib::GameServerTelemetry(nullptr, nullptr);
        // Never run: it would load and save its files and look for a server.
        service->Unregister();
        PlatformLib::InitTelemetry();
        return service;
    }
    static size_t& MarkIndex()
    {
        static size_t index = 0;
        return index;
    }
    static std::vector<std::string> AllRecords()
    {
        PlatformLib::GameServerTelemetry& service = Service();
        std::vector<std::pair<u64, std::string>> all;
        for (int i = 1; i <= service.GetQueuedPacketCount(); ++i) {
            const PlatformLib::GSEventPacket& p = service.GetQueuedPacket(i);
            all.emplace_back(p.key, std::string(p.buffer->GetData() ? p.buffer->GetData() : "",
                                                static_cast<size_t>(p.buffer->GetLength())));
        }
        std::sort(all.begin(), all.end());
        std::vector<std::string> out;
        for (auto& a : all) out.push_back(a.second);
        return out;
    }
    static PlatformLib::RCOReference<PlatformLib::DataBuffer> Buffer(void (*write)(PlatformLib::WriteBuffer&))
    {
        PlatformLib::RCOReference<PlatformLib::WriteBuffer> b(new PlatformLib::WriteBuffer(64));
        write(*b);
        b->SetLength(b->GetPosition());
        return PlatformLib::RCOReference<PlatformLib::DataBuffer>(b.Get());
    }
    // -1: an empty collection.
    static PlatformLib::RCOReference<PlatformLib::DataBuffer> InitialValue(int type)
    {
        using namespace PlatformLib::TelemetryValue;
        switch (type) {
        case 0: return Buffer([](PlatformLib::WriteBuffer& b) { Traits<s64>::Write(b, 0); });
        case 1: return Buffer([](PlatformLib::WriteBuffer& b) { Traits<float>::Write(b, 0.0f); });
        case 2: return Buffer([](PlatformLib::WriteBuffer& b) { Traits<Qe::String>::Write(b, Qe::String()); });
        case 3: return Buffer([](PlatformLib::WriteBuffer& b) { Traits<bool>::Write(b, false); });
        default: return Buffer([](PlatformLib::WriteBuffer& b) { b.WriteUInt16(0); });
        }
    }
    // In the catalogue's order.
    static PlatformLib::RCOReference<PlatformLib::DataBuffer> ParameterInitial(int index)
    {
        using namespace PlatformLib::TelemetryValue;
        using W = PlatformLib::WriteBuffer;
        static void (*const kWriters[])(W&) = {
            [](W& b) { Traits<bool>::Write(b, false); },
            [](W& b) { Traits<float>::Write(b, 264.0f); },
            [](W& b) { Traits<float>::Write(b, 64.0f); },
            [](W& b) { Traits<s64>::Write(b, 10240); },
            [](W& b) { Traits<s64>::Write(b, 10240); },
            [](W& b) { Traits<float>::Write(b, 30.0f); },
            [](W& b) { Traits<s64>::Write(b, 1024); },
            [](W& b) { Traits<float>::Write(b, 72000.0f); },
            [](W& b) { Traits<Qe::String>::Write(b, Qe::String()); },
            [](W& b) { Traits<float>::Write(b, 3600.0f); },
            [](W& b) { Traits<float>::Write(b, 60.0f); },
            [](W& b) { Traits<Qe::String>::Write(b, Qe::String("BasicDefault")); },
        };
        return Buffer(kWriters[index]);
    }
};

} // namespace EventsTest
