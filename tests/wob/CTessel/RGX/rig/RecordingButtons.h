#pragma once
// The host's on-screen-button component as a test sees it: every state the
// table hands it, one line each ("2(1, 0, 3, tex, off)": type, visible,
// enabled, position, texture, disabled texture), registered with the host
// while it lives.
#include "CTessel/Common/TSInterface.h"
#include "CTessel/RGX/OSBInterface.h"

#include <string>
#include <vector>

class RecordingButtons : public OSBInterface {
public:
    RecordingButtons() {
        if (TSInterface::m_Instance) TSInterface::m_Instance->RegisterComponentInterface(this);
    }
    ~RecordingButtons() override {
        if (TSInterface::m_Instance) TSInterface::m_Instance->UnregisterComponentInterface(this);
    }
    RecordingButtons(const RecordingButtons&) = delete;
    RecordingButtons& operator=(const RecordingButtons&) = delete;

    void SetOSBComponentState(TSEngine* table, OSBComponent type, const OSBState& state) override {
        lastTable = table;
        calls.push_back(std::to_string(int(type)) + "(" + std::to_string(int(state.visible)) + ", " +
                        std::to_string(int(state.enabled)) + ", " + std::to_string(state.position) + ", " +
                        std::string(state.texture.GetData(), state.texture.GetLength()) + ", " +
                        std::string(state.disabledTexture.GetData(), state.disabledTexture.GetLength()) + ")");
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
    TSEngine* lastTable = nullptr;
};
