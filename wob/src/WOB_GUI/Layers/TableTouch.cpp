/*
 * Gives touch and gesture events the view of table 0's camera, both overloads running through the
 * same template.
 */
#include "WOB_GUI/Layers/TableTouch.h"

#include "GUI/GUI.h"
#include "GUI/GUIInput.h"
#include "GUI/GUIParamHolder.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"

namespace {

template <class Event>
void ConvertThroughTable(Event& event)
{
    const GUI::cGUIParamHolder* holder = GUI::gGUI.GetParamHolder();
    GameFlowObject_Table* flow = GameFlowObject_Table::instance();
    // The flow and its table are looked up anew for each event, so no pointer is kept past a
    // table's end.
    const PlayTable* table = flow ? flow->playTable(0) : nullptr;
    if (table && holder)
        GUI::cGUIInput::ConvertTouchTo(event, table->camera(), holder->GetDisplayWidth(), holder->GetDisplayHeight());
}

} // namespace

void ConvertTouchToRunningTable(GUI::sTouchEventData& event)
{
    ConvertThroughTable(event);
}

void ConvertTouchToRunningTable(GUI::sGestureData& gesture)
{
    ConvertThroughTable(gesture);
}
