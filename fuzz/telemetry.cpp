// Telemetry data from outside: the saved queue file, the configuration
// reply and any message on the telemetry channel. The first byte picks the
// reader, the rest is its input. A queue that loads keeps every packet and
// the open group within their sizes; a configuration counts a new version
// exactly when it is taken. The game's catalogue is registered, so a
// configuration reaches every kind of parameter, and the frame statistics
// run a few frames on the windows it sets: a report never carries a window
// or an average that is not a finite number.
#include "FuzzTarget.h"

#include "Events/Metrics/GameServerTelemetryCatalogue.h"
#include "Events/Metrics/MetricStat.h"
#include "Events/SessionEvents.h"

#include "Process/PlatformLib/GameServer.h"
#include "Process/PlatformLib/GameServerTelemetry.h"
#include "Process/PlatformLib/_linux/Device.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

using namespace PlatformLib;

enum : unsigned { kQueueFile, kConfig, kMessage, kReaders };

// One service on an unconnected connection for the whole program, as in the
// game; its cache files go to a folder of the run's own.
struct Service {
    Service() {
        char folder[] = "/tmp/qe_fuzz_telemetry_XXXXXX";
        if (mkdtemp(folder)) {
            setCachePathOverride((std::string(folder) + "/cache").c_str());
            setDocumentPathOverride((std::string(folder) + "/docs").c_str());
        }
        connection = new GameServerConnection();
        telemetry = new GameServerTelemetry(connection.Get(), nullptr);
        InitTelemetry();
        cFPSStatEvent::s_ClassRTI.m_Event.Register<Service, &Service::OnReport>(this);
    }
    // Only the reports of this target's frame statistics: another target
    // of the replay program may raise made-up ones.
    void OnReport(cObjectPtr event) {
        if (!checkingReports) return;
        const cFPSStatEvent* report = static_cast<const cFPSStatEvent*>(event.GetObject());
        if (!std::isfinite(report->GetReportWindowLength()) || !(report->GetReportWindowLength() > 0.0f) ||
            !std::isfinite(report->GetAverageFPS()))
            QeFuzz::fault("a frame-rate report with a window or average that is not a finite number");
    }
    RCOReference<GameServerConnection> connection;
    RCOReference<GameServerTelemetry> telemetry;
    bool checkingReports = false;
};

void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18))
        return;
    static Service service;
    GameServerTelemetry& telemetry = *service.telemetry;
    ReadBuffer in;
    if (size > 1)
        in.Set(DataBuffer::Copy(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1)));
    switch (data[0] % kReaders) {
    case kQueueFile:
        // A refused file keeps the queue as it was, and records queued before
        // a configuration shrank the packets may be longer (the send drops
        // them): only a queue the file replaced is held to the record size.
        if (telemetry.LoadFromStream(in))
            for (int i = 1; i <= telemetry.GetQueuedPacketCount(); ++i)
                if (telemetry.GetQueuedPacket(i).buffer->GetLength() > telemetry.GetMaxRecordSize())
                    QeFuzz::fault("a loaded packet larger than a record may be");
        if (telemetry.GetGroup().size > GameServerTelemetry::kMaxPacketSize)
            QeFuzz::fault("a loaded group larger than a packet may be");
        break;
    case kConfig: {
        const int version = telemetry.GetConfigVersion();
        const bool taken = telemetry.ProcessConfig(in);
        if (telemetry.GetConfigVersion() != version + (taken ? 1 : 0))
            QeFuzz::fault("the configuration version does not follow what was taken");
        cMetricStat stat;
        service.checkingReports = true;
        for (float dt : {0.0125f, 1.0f, 1e30f, 0.0f}) {
            stat.OnUpdate(dt);
            stat.OnFlush();
        }
        service.checkingReports = false;
        const float playMark = GameServerTelemetryStates::StatePlayMark().Get();
        if (!std::isfinite(playMark)) QeFuzz::fault("the play mark is not a finite number");
        break;
    }
    default:
        telemetry.OnDataReceived(in);
    }
}

std::string U16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string U32(unsigned v) { return U16(static_cast<int>(v >> 16)) + U16(static_cast<int>(v & 0xFFFF)); }
std::string U64(unsigned long long v) { return U32(static_cast<unsigned>(v >> 32)) + U32(static_cast<unsigned>(v)); }
std::string B(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}
QeFuzz::Bytes tagged(unsigned reader, const std::string& body) {
    const std::string all = std::string(1, static_cast<char>(reader)) + body;
    return QeFuzz::Bytes(all.begin(), all.end());
}
std::string ConfigBody(const std::string& text) { return U32(static_cast<unsigned>(text.size())) + text; }

void seeds(QeFuzz::Seeds& out) {
    const std::string record = U16(70) + U32(4) + U64(1) + B({1, 0}) + U64(9);
    out.add("queue_v3", tagged(kQueueFile, B({3}) + U32(10) + U32(4) + U16(1) + U16(70) + U32(5) + U32(1) + B({7}) +
                                               U16(static_cast<int>(record.size())) + record + U16(1) + U16(93) +
                                               U16(9) + B({0}) + U64(42) + U16(0) + U64(946684800) + U32(0)));
    const std::string good = U16(70) + U32(1) + U64(1) + B({0});
    out.add("queue_v4", tagged(kQueueFile, B({4}) + U32(0) + U32(0) + U16(0) + U32(1) + B({15}) + U64(0) +
                                               U16(static_cast<int>(good.size())) + good + B({0})));
    const std::string text = "TelemetryClient:TelemetryClient = {\n\tSystemParameters = [\n"
                             "\t\tSQ_send_size_b = \"3000\"\n\t\tGroup_x_enabled = \"no\"\n\t]\n"
                             "\tGameParameters = [\n\t\tName:1 = \"a\"\n\t]\n}\n";
    out.add("config", tagged(kConfig, ConfigBody(text)));
    out.add("config_message", tagged(kMessage, B({0}) + ConfigBody(text)));
    out.add("unknown_message", tagged(kMessage, B({9, 1, 2, 3})));
    // The report windows the frame statistics read, and a word for every
    // send-queue setting.
    for (const char* window : {"0", "-5", "nan", "1e39"}) {
        const std::string windows = std::string("TelemetryClient:TelemetryClient = {\n\tSystemParameters = [\n") +
                                    "\t\tSQ_wifi_only = \"often\"\n\t\tSQ_wifi_rate_kbps = \"fast\"\n" +
                                    "\t\tSQ_misc_rate_kbps = \"slow\"\n\t\tSQ_send_size_b = \"big\"\n" +
                                    "\t\tSQ_packet_size_b = \"small\"\n\t\tSQ_send_timeout_sec = \"never\"\n" +
                                    "\t\tSQ_max_queue_size_kb = \"all\"\n\t]\n\tGameParameters = [\n" +
                                    "\t\tFPS_report_window_length = \"" + window + "\"\n" +
                                    "\t\tPlayMark_report_window_length = \"" + window + "\"\n\t]\n}\n";
        out.add(std::string("config_windows_") + (window[0] == '-' ? "minus5" : window), tagged(kConfig, ConfigBody(windows)));
    }
}

} // namespace

QE_FUZZ_TARGET(telemetry, run, seeds)

} }  // namespace QE_TEST_FILE_SCOPE
