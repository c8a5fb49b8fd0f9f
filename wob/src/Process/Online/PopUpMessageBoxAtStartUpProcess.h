#pragma once
// The start-up processes of the online services.
//
// cStartupPaidAppProcess, made when the start-up sequence has finished,
// ends at once and sends the "Screens" layer's screen collection to its
// entry screen ("CollectionScreen" when it has one, else "TableScreen").
//
// cPopUpMessageBoxAtStartUpProcess, made every time the main menu comes up,
// shows the catalogue's start tip ("StartTip": Stamp, Quanty, Key) in a box
// when `show` is set, at most "Quanty" times per stamp (the profile counts),
// never while a push notification waits or another box is open.
#include "Process/PlatformLib/Process.h"

class cStartupPaidAppProcess : public PlatformLib::Process {
public:
    static constexpr int StepFinished = 1;

    cStartupPaidAppProcess();
    bool OnStart(double dt) override;
    bool OnWork(double dt) override;
    bool OnCancel(double dt) override;
    bool OnStop(double dt) override;

    int m_Step = 0;
};

class cPopUpMessageBoxAtStartUpProcess : public PlatformLib::Process {
public:
    explicit cPopUpMessageBoxAtStartUpProcess(bool show);
    bool OnWork(double dt) override;

    bool m_Show;

    // How many have been made, and the flag of the latest (tests).
    static int GetStartCount();
    static bool WasLastFirstStart();
    static void Reset();
};
