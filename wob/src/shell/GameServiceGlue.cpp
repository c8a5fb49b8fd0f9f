#include "shell/GameServiceGlue.h"

void cHotSeatMetaGame::SetLimit(s64 limit) {
    m_Limit = limit;
    if (!m_Running) m_TimeLeft = limit < 0 ? static_cast<float>(-limit) : 0.0f;
}

void cHotSeatMetaGame::OnGameStart() {
    m_TimeLeft = m_Limit < 0 ? static_cast<float>(-m_Limit) : 0.0f;
    m_Running = true;
}

void cHotSeatMetaGame::Update(float dt) {
    if (!m_Running || m_Limit >= 0 || dt <= 0.0f) return;
    m_TimeLeft -= dt;
    if (m_TimeLeft < 0.0f) m_TimeLeft = 0.0f;
}
