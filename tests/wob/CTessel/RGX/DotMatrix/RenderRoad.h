#pragma once
// The render-signal side of the dot-matrix road: spies that hang on a
// `render` signal (journalling their label and drawing what a test asks),
// and a second device on which a test makes the dots it expects with the
// device's own drawing calls.
#include "CTessel/RGX/DotMatrix/DMING.h"
#include "DotMatrixRoad.h"
#include "dotmatrix_device/DotMatrixDevice.h"

#include <functional>
#include <string>
#include <vector>

namespace DmlTest {

class RenderSpy : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic() {
        return TSDescribeClassOnce<RenderSpy>(TSTarget::GetDescStatic(), "RenderSpy");
    }
    static void Describe(TSTargetDesc& desc) { desc.AddSlot("render", TSBindSlot<&RenderSpy::OnRender>(), "PDMING"); }

    void OnRender(DMING* const& channel) {
        DMIRecorder::Journal().push_back(label);
        if (draw && channel) draw(*channel);
    }

    std::string label;
    std::function<void(DMING&)> draw;
};

inline const bool renderSpyRegistered = TSTypeInitializer::Get().Add(&RenderSpy::GetDescStatic);

struct RenderRoad : RoadTest {
    ~RenderRoad() override {
        for (RenderSpy* spy : spies) delete spy;
    }

    // A spy on the object's signal (a render channel's or a node's output).
    RenderSpy* Spy(const char* shortId, const char* signal, const char* label,
                   std::function<void(DMING&)> draw = nullptr) {
        auto* spy = static_cast<RenderSpy*>(TSTarget::Create(&rig.Engine(), "RenderSpy", "spy", true));
        spies.push_back(spy);
        spy->label = label;
        spy->draw = std::move(draw);
        TSTarget* object = rig.Find(shortId);
        const unsigned index = object ? object->FindSignal(TSStr(signal)) : TSTarget::kNotFound;
        EXPECT_NE(index, TSTarget::kNotFound) << shortId << "." << signal;
        if (object && index != TSTarget::kNotFound) {
            EXPECT_TRUE(rig.Engine().Connect(object, index, spy, spy->FindSlot("render")));
        }
        return spy;
    }

    std::vector<u8> Dots() const {
        return std::vector<u8>(device->presentBuffer(), device->presentBuffer() + DotMatrixDevice::kDots);
    }
    // The dots of `draw` on a cleared device of its own.
    static std::vector<u8> Expected(const std::function<void(DotMatrixDevice&)>& draw) {
        DotMatrixDevice reference;
        reference.clearPresentBuffer(0);
        draw(reference);
        return std::vector<u8>(reference.presentBuffer(), reference.presentBuffer() + DotMatrixDevice::kDots);
    }
    // `text` in the road's font drawn at (x, y) within the clip.
    std::vector<u8> ExpectedText(const char* text, int x, int y, int clipX, int clipY, int clipW, int clipH) {
        const TSDotMatrixTextRef layout = DotMatrix::Text(Get<TSFont>("font"), DmlTest::text(text));
        return Expected([&](DotMatrixDevice& d) { d.drawText(*layout.Get(), x, y, clipX, clipY, clipW, clipH); });
    }

    std::vector<RenderSpy*> spies;
};

// A road of its own inside a test (one per case of a table).
struct RenderFresh : RenderRoad {
    void TestBody() override {}
};

} // namespace DmlTest
