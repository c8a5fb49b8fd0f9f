#pragma once
// The start-up messages of the online services, asked for every time the
// main menu comes up: it records whether this is the program's first
// start. The messages themselves come with the services that send them.
class cPopUpMessageBoxAtStartUpProcess {
public:
    explicit cPopUpMessageBoxAtStartUpProcess(bool firstStart);

    // How many have been made, and the flag of the latest.
    static int GetStartCount();
    static bool WasLastFirstStart();
    // Back to none (tests).
    static void Reset();
};
