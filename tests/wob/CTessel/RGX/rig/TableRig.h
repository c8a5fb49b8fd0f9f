#pragma once
// The rig of the table-logic tests: a whole TSTable built from a text
// description in a table folder of its own, on a recording play table, with
// the pinball host over in-memory string tables. Logic time moves only with
// the rig's frames.
//
//   TableRig rig(TableRig::Minimal() + "s = Score()\n");
//   ASSERT_TRUE(rig.Table().IsLoaded());
//   rig.Start();                        // Initialize
//   rig.Frame(1.0f / 60);               // PreProcess, PostProcess(dt, true)
//   rig.Play().calls                    // every service call, in order
//   CallJournal::Calls()             // what the stand-ins were asked
//
// Everything global the rig touches (the host, the string tables, the play
// table factory, the stand-ins' journal, the slow-motion input) is put back
// when it goes.
#include "CTessel/RGX/RGXInterface.h"
#include "CTessel/RGX/TSTable.h"
#include "table/PlayTable.h"
#include "tablelist/TableInfo.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// A play table that logs `add`, the game reports and every service the
// table logic calls, with answers a test sets. The camera, picture-in-picture
// and attachment calls also reach the 3D table when the model holds every
// space they name (the sample model), so its view and attachments follow.
class RecordingPlayTable : public PlayTable {
public:
    using PlayTable::PlayTable;

    std::vector<std::string> calls;
    // The latest game report: score, best one-minute score, score speed
    // and fair-play state.
    u64 lastGameEnd[4] = {};
    // Answers.
    bool processAnswer = true;
    bool cameraViewOk = true;
    int playerIndex = -1;
    // The play table's own answer (from its meta game and current player)
    // instead of `playerIndex`.
    bool ownPlayerIndex = false;
    u32 fxFlags = 0;
    s64 penalty = 0;

    // The calls whose text starts with `prefix`, in order.
    std::vector<std::string> Calls(const std::string& prefix) const;

    bool process(f32 dt, f32 timeScale) override;
    bool isCameraViewChangeOk() override { return cameraViewOk; }
    int multiPlayerIndex(int player) const override {
        return ownPlayerIndex ? PlayTable::multiPlayerIndex(player) : playerIndex;
    }
    u32 arcadeFxFlags() const override { return fxFlags; }
    s64 multiplayPenalty() const override { return penalty; }

    void shutdown() override;
    void initialize(bool multiplay) override;
    using PlayTable::initialize;
    void reset(bool full) override;
    void restart() override;
    void preReset(bool full) override;
    void setOperatorMenuMode(OperatorMenuMode mode, bool force) override;
    void setMenuSize(int size) override;
    void setMenuPosition(int position) override;
    void setDMPosition(int position) override;
    void setDMSize(int size) override;
    void nudge(f32 x, f32 y) override;
    void gameBegin_(bool flag) override;
    void gameEnd(u64 score, u64 bestOneMinute, u64 scoreSpeed, int legalState, bool flag) override;
    // Recorded with its numbers in full; the runtime's own is not run (it
    // stops the program on a count outside 2-4).
    void endHotseatGame(int playerCount, u64 score1, u64 score2, u64 score3, u64 score4) override;
    void invalidateGame(int reason) override;
    void ActivateFactorySettingsWarningWindow() override;
    void addScore3d(const Qe::PureString& text, bool major, const Qe::Matrix_float& where) override;
    void addScore3d(const Qe::PureString& text, bool major, int ball) override;
    void setGravity(const Qe::PureString& space) override;
    void setTimeSlice(f32 seconds) override;
    void setIterations(int snapping, int blunt, int separation) override;
    Physics::MaterialProperties& material(int slot) override;
    int registerDebugKey(const Qe::PureString& name) override;
    void setFixedCameraMode(const Qe::PureString& name, bool immediately) override;
    void setSingleBallCameraMode(int ball, const Qe::PureString& centre, const Qe::PureString& bottomLimit,
                                 const Qe::PureString& topLimit, const Qe::PureString& bottomCamera,
                                 const Qe::PureString& topCamera, bool immediately) override;
    void setSixaxisCameraMode(const Qe::PureString& centre, const Qe::PureString& bottomLimit,
                              const Qe::PureString& topLimit, const Qe::PureString& bottomCamera,
                              const Qe::PureString& topCamera) override;
    void setPipCamera(const Qe::PureString& name) override;
    void setPipOff() override;
    void attachToBall(int ball, const Qe::PureString& space, int kind, f32 smoothing) override;
    void detachFromBall(int ball, const Qe::PureString& space) override;
    void detachFromAllBall(const Qe::PureString& space) override;
    void updateBookings(LogicTable*) override { calls.push_back("updateBookings"); }
    // Each binding logs "add(space)" and binds.
    using PlayTable::add;
    bool add(const Qe::PureString& model, Physics::Ball& ball) override;
    bool add(const Qe::PureString& space, Physics::RigidBody& body) override;
    bool add(const Qe::PureString& space, Physics::ResponsiveRigidBody& body) override;
    bool add(const Qe::PureString& space, Physics::ProcessableRigidBody& body) override;
    bool add(const Qe::PureString& space, Physics::Effector& body) override;
    bool add(const Qe::PureString& space, Physics::PointMagnet& magnet) override;
    bool add(const Qe::PureString& space, Physics::Sensor& sensor) override;
    bool add(const Qe::PureString& space, Physics::WireSensor& sensor) override;
    bool add(const Qe::PureString& space, Light1& light) override;

private:
    void record(const std::string& call) { calls.push_back(call); }
    // The model holds a space of each name.
    bool hasSpaces(std::initializer_list<const Qe::PureString*> names) const;
};

// The pinball host, noting the keys the table registers.
class RigRGXInterface : public RGXInterface {
public:
    std::vector<std::string> registered;
    void RegisterString(const Qe::PureString& key) override;
};

class TableRig {
public:
    // The objects every table declares, one each, named as their short ids.
    static std::string Minimal();

    struct Options {
        int mode = 0;
        // The table list's "tesselVersion=": the logic engine's version,
        // which the table hands its engine (classes read it to keep older
        // behaviour).
        int engineParameter = 1;
        int logicVariant = 0;
        int appVersion = 1;
        int version = 0;
        // The table's profile nodes; -1 (none) keeps the profile out.
        int contextId = -1;
        // Where the description goes under the table folder.
        std::string folder = "game/TS";
        // Without a description the folder gets another file instead.
        bool writeDescription = true;
        // The description compiled ("skeleton.bts") instead of the text.
        bool compiled = false;
        // The sample table's models in the folder, loaded into the play
        // table before the test runs (so elements find its col_* and sen_*
        // spaces).
        bool sampleModels = false;
        // With sampleModels: the bytes of a model of the test's own written
        // as "table.qem" in place of the sample's table.
        std::string tableModel;
        // Each Frame also runs the table runtime's frame (lamps, light
        // controllers, physics) between PreProcess and PostProcess, as the
        // table flow does.
        bool runtimeFrames = false;
        // The table's stored settings stay in the profile when the rig goes
        // (a later table over the same profile reads them; the test puts
        // the node back).
        bool keepProfile = false;
        // More files (a path ending in "/" makes an empty folder).
        std::vector<std::pair<std::string, std::string>> extraFiles;
    };

    explicit TableRig(const std::string& description);
    TableRig(const std::string& description, const Options& options);
    ~TableRig();
    TableRig(const TableRig&) = delete;
    TableRig& operator=(const TableRig&) = delete;

    TSTable& Table() { return *m_Table; }
    RecordingPlayTable& Play() { return *m_Play; }
    RigRGXInterface& Host() { return *m_Host; }
    const std::string& Folder() const { return m_Folder; }

    // The table folder with the sample table's models beside the
    // description ("table.qem", "ball.qem").
    static std::vector<std::pair<std::string, std::string>> SampleModels();

    // Table strings: English and the current language.
    void SetStrings(const std::map<std::string, std::string>& english,
                    const std::map<std::string, std::string>& current);

    // Initialize, as the table flow does once the table is loaded.
    void Start();
    // One frame: PreProcess, then PostProcess with the play table's answer.
    // The logic step (and with it logic time) runs only in a frame whose
    // physics stepped: Frame(dt, false) is a frame the physics skipped and
    // leaves logic time where it was. Without runtimeFrames the physics is
    // never simulated, so Frame(dt) steps the logic with the balls as the
    // test set them.
    void Frame(float dt);
    void Frame(float dt, bool physicsRan);

    // The object of that short id.
    TSTarget* Find(const char* shortId);
    template <class T>
    T* Get(const char* shortId) {
        return dynamic_cast<T*>(Find(shortId));
    }

    // A file of the project's data folder ($QE_TEST_DATA, else the
    // checkout's "data"), by its path there; empty when it cannot be read.
    static std::string DataFile(const std::string& path);
    // The compiled form of a description (a test failure when it does not
    // compile).
    static std::string Compile(const std::string& description);
    // Makes a folder with these files (path relative to it, content; a
    // path ending in "/" is an empty folder).
    static std::string MakeFolder(const std::vector<std::pair<std::string, std::string>>& files);
    static void RemoveFolder(const std::string& folder);

private:
    static PlayTable* makePlay(const TableInfo& info);

    TableInfo m_Info;
    std::string m_Folder;
    RigRGXInterface* m_Host = nullptr;
    TSTable* m_Table = nullptr;
    RecordingPlayTable* m_Play = nullptr;
    bool m_SlowMotion = false;
    bool m_RuntimeFrames = false;
    bool m_KeepProfile = false;
};
