#pragma once
// A dot-matrix show's whole road on the logic rig: a description with the
// root, a font and whatever the test declares, the root bound to a device,
// fonts and movies loaded from memory, the channels linked; each frame
// advances the movies, runs the logic step and the root's step. Recorders
// journal what reaches the events' and channels' signals.
#include "CTessel/RGX/DotMatrix/DMInterface.h"
#include "CTessel/RGX/DotMatrix/DotMatrix.h"
#include "CTessel/RGX/DotMatrix/DotmatrixAnimation.h"
#include "CTessel/RGX/DotMatrix/MessageBase.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "DotMatrixLogicFixture.h"
#include "dotmatrix_device/DotMatrixDevice.h"
#include "dotmatrix_device/DotMatrixFont.h"
#include "dotmatrix_device/DotMatrixImageRepository.h"
#include "dotmatrix_device/DotMatrixMovie.h"
#include "logic/LogicRig.h"

#include "qe/Stream.h"
#include "qe/Utf8Util.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DmlTest {

// Journals "label(data)" for a record, "label" for a void signal.
class DMIRecorder : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    static std::vector<std::string>& Journal();

    void OnRecord(const DMI_AND_Data_Ref& record);
    void OnVoid(const s64&);

    std::string label;
    // Runs after each entry is journalled (a test looking inside a signal).
    std::function<void()> onRecord;
};

inline std::string utf8(const TSUcs2& text);

struct RoadTest : ::testing::Test {
    // A road of its own inside a test (one per case of a table).
    struct Fresh;

    RoadTest();
    ~RoadTest() override;

    // Reads the description after the root and the font "font" ('X' three
    // dots wide, 'T' nine dots high, 'W' sixteen wide), makes the device's
    // fonts and movies (each animation gets `frames` frames unless
    // movieFrames names it), initialises and links the channels.
    bool Build(const std::string& description, int frames = 24);
    // One frame: the movies advance, the logic step, the root's step.
    void Step(float dt);
    void Steps(float dt, int n) {
        for (int i = 0; i < n; ++i) Step(dt);
    }
    // Journals the signal of the object under `label` (default "id.signal").
    DMIRecorder* Watch(const char* shortId, const char* signal, const char* label = nullptr);
    std::vector<std::string> Take();

    template <class T>
    T* Get(const char* id) {
        return rig.Get<T>(id);
    }
    DMInterface* Channel(const char* id) { return rig.Get<DMInterface>(id); }
    std::string MessageText(const char* channel, int i = 0);
    int LitDots() const;

    std::map<std::string, int> movieFrames;
    // Not the engine's objects: destroyed by the test.
    std::vector<DMIRecorder*> recorders;
    Qe::LoadRepository repository;
    std::unique_ptr<DotMatrixDevice> device = std::make_unique<DotMatrixDevice>();
    LogicRig rig;
    DotMatrix* root = nullptr;
};



inline TSTargetDesc* DMIRecorder::GetDescStatic() {
    return TSDescribeClassOnce<DMIRecorder>(TSTarget::GetDescStatic(), "DMIRecorder");
}

inline void DMIRecorder::Describe(TSTargetDesc& desc) {
    desc.AddSlot("record", TSBindSlot<&DMIRecorder::OnRecord>(), "DMI_AND_Data_Ref");
    desc.AddSlot("void", TSBindSlot<&DMIRecorder::OnVoid>(), "void");
}

inline std::vector<std::string>& DMIRecorder::Journal() {
    static std::vector<std::string> journal;
    return journal;
}

inline void DMIRecorder::OnRecord(const DMI_AND_Data_Ref& record) {
    Journal().push_back(label + "(" + utf8(record.m_Data) + ")");
    if (onRecord) onRecord();
}

inline void DMIRecorder::OnVoid(const s64&) { Journal().push_back(label); }

struct RoadTest::Fresh : RoadTest {
    void TestBody() override {}
};

inline const bool dmiRecorderRegistered = TSTypeInitializer::Get().Add(&DMIRecorder::GetDescStatic);

inline std::string utf8(const TSUcs2& text) {
    const int units = int(text.GetLength());
    const int bytes = Qe::Utf8Util::encodedSize(text.GetData(), units);
    std::string out(size_t(bytes), '\0');
    if (bytes > 0) Qe::Utf8Util::encode(text.GetData(), units, out.data(), bytes);
    return out;
}

inline RoadTest::RoadTest() {
    device->setLoadRepository(&repository);
    DMIRecorder::Journal().clear();
}

inline RoadTest::~RoadTest() {
    for (DMIRecorder* recorder : recorders) delete recorder;
    DMIRecorder::Journal().clear();
    device.reset();
    dotMatrixImageRepository.destroy();
}

inline bool RoadTest::Build(const std::string& description, int frames) {
    const std::string text = "dmd = DotMatrix()\nfont = Font()\nfont.font_file = \"font\"\n" + description;
    if (!rig.Parse(text)) return false;
    root = rig.Get<DotMatrix>("dmd");
    root->SetDMD(device.get());
    rig.Engine().AddToLoadRepository("", "");
    const std::vector<u8> fontBytes = fontFile({{'T', 3, 1, 7}, {'W', 16, 16, 3}, {'X', 3, 1, 1}});
    for (TSTypeManager::Iterator it = rig.Engine().GetIterator("Font");;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        auto* font = static_cast<TSFont*>(object);
        Qe::MemoryInputStream in(fontBytes.data(), int(fontBytes.size()));
        if (font->m_Font) font->m_Font->loadableLoad("font", in, nullptr);
    }
    for (TSTypeManager::Iterator it = rig.Engine().GetIterator("DotmatrixAnimation");;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        auto* anim = static_cast<DotmatrixAnimation*>(object);
        const std::string name(anim->GetName().GetData(), anim->GetName().GetLength());
        const auto count = movieFrames.find(name);
        const std::vector<u8> movie = movieFile(count == movieFrames.end() ? frames : count->second, 128, 32);
        Qe::MemoryInputStream in(movie.data(), int(movie.size()));
        if (anim->m_Movie) anim->m_Movie->loadableLoad("movie", in, nullptr);
    }
    rig.Initialize();
    for (TSTypeManager::Iterator it = rig.Engine().GetIterator("DMInterfaceBase");;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object)) break;
        root->LinkInterface(static_cast<DMInterfaceBase*>(object));
    }
    return true;
}

inline void RoadTest::Step(float dt) {
    device->process(dt);
    rig.StepLogic(dt);
    root->Process();
}

inline DMIRecorder* RoadTest::Watch(const char* shortId, const char* signal, const char* label) {
    TSTarget* object = rig.Find(shortId);
    if (!object) return nullptr;
    const unsigned index = object->FindSignal(TSStr(signal));
    EXPECT_NE(index, TSTarget::kNotFound) << shortId << "." << signal;
    if (index == TSTarget::kNotFound) return nullptr;
    auto* recorder = static_cast<DMIRecorder*>(TSTarget::Create(&rig.Engine(), "DMIRecorder", "recorder", true));
    recorders.push_back(recorder);
    recorder->label = label ? label : std::string(shortId) + "." + signal;
    const bool isVoid = object->GetDesc()->m_Signals[int(index)].payloadType == "void";
    EXPECT_TRUE(rig.Engine().Connect(object, index, recorder, recorder->FindSlot(isVoid ? "void" : "record")));
    return recorder;
}

inline std::vector<std::string> RoadTest::Take() {
    std::vector<std::string> lines = DMIRecorder::Journal();
    DMIRecorder::Journal().clear();
    return lines;
}

inline std::string RoadTest::MessageText(const char* channel, int i) {
    DMInterface* c = Channel(channel);
    if (!c || i >= c->m_Messages.count) return "(none)";
    return utf8(c->m_Messages[i]->m_Txt);
}

inline int RoadTest::LitDots() const {
    int lit = 0;
    for (int i = 0; i < DotMatrixDevice::kDots; ++i) lit += device->presentBuffer()[i] != 0;
    return lit;
}


} // namespace DmlTest
