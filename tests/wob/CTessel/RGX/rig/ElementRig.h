#pragma once
// What the playfield-element tests share: a rig on the sample table's
// models (so elements bind real bodies to its col_* spaces), clip files
// written in memory, a game mode ("mode", a ResourceOwner) and a recorder of
// the contacts an element hands on.
#include "CTessel/Common/TSTarget.h"
#include "physics/Ball.h"
#include "physics/PhysicsTypes.h"
#include "qeanim/QeaWriter.h"
#include "rig/TableRig.h"

#include <string>
#include <utility>
#include <vector>

// A clip file "<name>.qea" of the table folder with these clips (name,
// first frame, last frame at 30 frames a second) and no channels.
inline std::pair<std::string, std::string> ClipFile(const std::string& name,
                                                    const std::vector<QeAnim::Clip>& clips) {
    QeAnim::Animation animation;
    animation.framesPerSecond = 30.0f;
    for (const QeAnim::Clip& clip : clips)
        if (clip.end > animation.length) animation.length = clip.end;
    animation.clips = clips;
    QeAnim::Bytes bytes;
    QeAnim::QeaWriter::write(animation, bytes);
    return {name + ".qea", std::string(bytes.begin(), bytes.end())};
}

// The rig options of element tests: the sample models and these files.
inline TableRig::Options ElementOptions(std::vector<std::pair<std::string, std::string>> files = {}) {
    TableRig::Options options;
    options.sampleModels = true;
    options.extraFiles = std::move(files);
    return options;
}

// The minimal table, a game mode "mode" and a probe "p".
inline std::string WithMode(const std::string& description) {
    return TableRig::Minimal() + "mode = ResourceOwner()\np = SignalProbe()\n" + description;
}

// A contact made by hand: one of four balls kept for the purpose (the
// contact choice tells balls apart by their object), its index and the
// normal velocity.
Physics::Contact BallContact(int ball, f32 normalVelocity);

// The table's logic state as TSEngine::Save writes it, and read back (the
// load runs every object's PostLoad).
std::vector<u8> SaveLogic(TableRig& rig);
bool LoadLogic(TableRig& rig, std::vector<u8> bytes);

// Logic type "ContactRecorder" (tests only): its slot "contact" notes the
// ball index and normal velocity of each contact it receives, as
// "name:ball@velocity".
class ContactRecorder : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);
    static std::vector<std::string>& Journal();

private:
    void OnContact(const Physics::Contact& contact);
};
