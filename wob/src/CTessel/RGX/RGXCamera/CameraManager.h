#pragma once
// The table's cameras: a stand-in with the members the table calls
// (recorded in StandInCalls) until its class is built.
#include "CTessel/Common/TSTarget.h"

// Logic type "CameraManager".
class CameraManager : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    // True when the camera lets the physics run this frame.
    virtual bool Process();
    virtual void ProcessBallMoving();
    // Announces the current camera again (recorded).
    virtual void Start();

    // What the stand-in answers.
    bool m_ProcessAnswer = true;
};
