// Parsing a 1 MiB configuration text (blocks, lists, dotted keys) and
// building 10,000 objects from it.
#include "GUI/RTISystem/ClassRTI.h"
#include "GUI/RTISystem/ConfigSerializer.h"
#include "qe/Config.h"
#include "qe/Log.h"

#include <benchmark/benchmark.h>

#include <string>

namespace { namespace QE_TEST_FILE_SCOPE {

namespace {

// Times two stages of a configuration load separately, on one generated text that both benchmarks
// share. The first parses the text into a fresh Qe::Config on every pass. The second parses it
// once before its loop, then times a cConfigSerializer making objects from that one config. Each
// generated block names cBenchItem as its class, and its keys match the properties registered
// through s_ClassRTI.
class cBenchItem {
public:
    static tClassRTI<cBenchItem> s_ClassRTI;
    virtual ~cBenchItem() = default;
    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }

    int m_Size = 0;
    float m_Width = 0;
    Qe::String m_Name;
    Qe::DynamicArray<int> m_Numbers;
    // Not owned: the defaulted destructor leaves it alone, so the benchmark can delete each object
    // separately.
    cBenchItem* m_Next = nullptr;
};

// The quoted names must stay equal to the keys Text() writes; the offsets tie each one to its
// field.
tClassRTI<cBenchItem> cBenchItem::s_ClassRTI("cBenchItem", [](tChildRTIClass& rti) {
    rti.AddProperty(new tSimpleRTIProperty<void*, int>("Size", RTI_OFFSET(cBenchItem, m_Size)));
    rti.AddProperty(new tSimpleRTIProperty<void*, float>("Width", RTI_OFFSET(cBenchItem, m_Width)));
    rti.AddProperty(new tComplexRTIProperty<void*, Qe::String>("Name", RTI_OFFSET(cBenchItem, m_Name)));
    rti.AddProperty(new tSimpleDynamicArrayRTIProperty<void*, int>("Numbers", RTI_OFFSET(cBenchItem, m_Numbers)));
    rti.AddProperty(new tObjPtrRTIProperty<void*, cBenchItem>("Next", RTI_OFFSET(cBenchItem, m_Next)));
});

constexpr int kObjects = 10000;

// About 1 MiB: 10,000 object blocks of ~100 bytes each, with lists, dotted
// keys and a reference to the previous object.
const std::string& Text()
{
    static std::string text;
    // Built on the first call only, so later calls return the same bytes.
    if (!text.empty()) return text;
    text = "Default = 7\n";
    for (int i = 0; i < kObjects; ++i) {
        const std::string n = std::to_string(i);
        text += "Item" + n + " = {\n  Class = cBenchItem Size = Default Width = 1.5\n  Name = \"item " + n +
                "\" Numbers = [1 2 3 " + n + "]\n";
        // Item0 has no predecessor and so gets no Next; block 2 gets "Next = Item1" and Numbers [1
        // 2 3 2].
        if (i > 0) text += "  Next = Item" + std::to_string(i - 1) + "\n";
        // No property above is called Meta; these keys give the parser dotted and indexed names to
        // handle.
        text += "  Meta.Tag = t" + n + " Meta.Order[1] = " + n + "\n}\n";
    }
    return text;
}

void BM_ConfigParse(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state) {
        // Made inside the loop, so each pass starts empty and the config's destruction is timed
        // too.
        Qe::Config config;
        Qe::TextFileMessages messages;
        if (!config.load(Qe::ConstString(text.data(), static_cast<s32>(text.size())), messages))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(config.nodes.count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ConfigParse)->Unit(benchmark::kMillisecond);

void BM_ConfigBuildObjects(benchmark::State& state)
{
    cClassRTIRegistry::GetInstance().Initialize();
    const std::string& text = Text();
    Qe::Config config;
    Qe::TextFileMessages messages;
    if (!config.load(Qe::ConstString(text.data(), static_cast<s32>(text.size())), messages)) {
        state.SkipWithError("parse failed");
        return;
    }
    for (auto _ : state) {
        cConfigSerializer serializer;
        serializer.Create(config);
        // Deleting the objects stays off the clock, while the serializer's own destructor runs
        // after timing resumes.
        state.PauseTiming();
        for (int i = 0; i < serializer.GetRegisteredCount(); ++i) {
            cObjectPtr object = serializer.GetRegisteredObject(i);
            object.Delete();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kObjects);
}
BENCHMARK(BM_ConfigBuildObjects)->Unit(benchmark::kMillisecond);

} // namespace

} }  // namespace QE_TEST_FILE_SCOPE
