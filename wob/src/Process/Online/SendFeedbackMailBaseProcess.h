#pragma once
// The feedback mail: the collection screen's feedback button starts it.
// The mail composer is not built yet; a start is counted so callers can be
// checked, and nothing else happens.
class cSendFeedbackMailBaseProcess {
public:
    static void Create() { ++s_Started; }

    static inline int s_Started = 0;
};
