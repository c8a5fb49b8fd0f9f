#include "table_sample/SampleLogicTable.h"

#include "physics/StateIO.h"
#include "qe/Log.h"

namespace {
Qe::Log log_sample(Qe::log, "sample", Qe::INFO);
}

void SamplePlayTable::initialize(Qe::UploadRepository& uploads) {
    if (!m_SceneBuilt) {
        PlayTable::initialize(uploads);
        return;
    }
    // The scene is built already; its meshes and materials still go onto
    // the flow's graphics contexts with the stage's other resources.
    model().addTo(uploads);
    if (TableModel* ball = extraModel("ball.qem")) ball->addTo(uploads);
}

LogicTable* SampleLogicTable::create(TableInfo* info, int mode) { return new SampleLogicTable(*info, mode); }

SampleLogicTable::SampleLogicTable(const TableInfo& info, int mode, std::unique_ptr<SamplePlayTable> play)
    : m_Mode(mode), m_Play(play ? std::move(play) : std::make_unique<SamplePlayTable>(info)) {
    m_Play->setLogicTable(this);
    m_Sample = std::make_unique<SampleTable>(*m_Play);
}

SampleLogicTable::~SampleLogicTable() { Shutdown(); }

void SampleLogicTable::AddToLoadRepository(Qe::LoadRepository&, Qe::PureString, Qe::PureString) {
    // The sample's models are made in memory: they load here, at once.
    if (!m_Sample->build()) {
        log_sample.write(Qe::ERROR, "sample: the sample table's models do not load");
        m_Loaded = false;
        return;
    }
    m_Play->m_SceneBuilt = true;
}

void SampleLogicTable::Initialize() {
    m_Play->initialize(m_Mode == 1);
    placeBalls();
}

void SampleLogicTable::placeBalls() {
    for (int i = 0; i < m_BallsAtStart; ++i) {
        const f32 x = -0.08f + 0.05f * static_cast<f32>(i);
        Physics::Ball* ball = m_Sample->addBall({x, Physics::Ball::kDefaultRadius, 0.25f}, {0.1f, 0.0f, -1.2f});
        if (!ball) break;
        showTrail(*ball);
    }
}

void SampleLogicTable::showTrail(Physics::Ball& ball) {
    const int trail = ball.particleIndex("ball_trail");
    if (trail < Physics::Ball::kParticleSlots) ball.m_Particles[trail].threshold = 1.0f;
}

void SampleLogicTable::PreProcess(float) {
    // As the logic does: the physics stands still while the view may not
    // change (pause menu, countdown).
    m_Play->m_Pause = !m_Play->isCameraViewChangeOk();
}

void SampleLogicTable::PostProcess(float dt, bool physicsRan) {
    if (physicsRan) m_LogicTime += dt * m_SpeedFactor;
}

void SampleLogicTable::Restart() {
    m_Play->preReset(true);
    m_Play->restart();
    m_LogicTime = 0.0f;
    m_GameStartTime = 0.0f;
    for (int i = 0; i < m_Sample->ballCount(); ++i) {
        Physics::Ball& b = m_Sample->balls[i];
        const f32 x = -0.08f + 0.05f * static_cast<f32>(i);
        b.m_Position = {x, Physics::Ball::kDefaultRadius, 0.25f};
        b.m_PreviousPosition = b.m_Position;
        b.m_Velocity = {0.1f, 0.0f, -1.2f};
    }
}

void SampleLogicTable::Shutdown() {
    if (!m_Play) return;
    m_Play->shutdown();
    // The elements leave the scene before the table goes.
    m_Sample.reset();
    m_Play.reset();
}

bool SampleLogicTable::SetStoredState(const char* data, int length) {
    if (!data || length <= 0) return false;
    Physics::StateReader in(reinterpret_cast<const u8*>(data), static_cast<size_t>(length));
    return m_Play->loadState(in, 18);
}
