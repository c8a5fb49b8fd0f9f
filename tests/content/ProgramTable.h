#pragma once
// What the content tests that run the program's engine (ProgramEngine.h)
// read of it: the screen the menus show, the table that runs and its
// plunger lane, the initials entry, the option of a menu screen chosen with
// the keys, the log's ERROR lines, and the view a scripted player
// (ScriptedPlayer.h) plays from.
#include "CTessel/RGX/Arm/TSArm.h"
#include "CTessel/RGX/BallManager.h"
#include "CTessel/RGX/DotMatrix/DMInterfaceBase.h"
#include "CTessel/RGX/Sensor/TSSensor.h"
#include "CTessel/RGX/TSTable.h"
#include "GUI/GUIScreen.h"
#include "WOB_GUI/Components/MenuButtonComponents.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/GUIPauseMenuObject.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "WOB_GUI/Screens/GUIMenuOption.h"
#include "WOB_GUI/Screens/PSP2/MenuScreen.h"
#include "physics/Ball.h"
#include "physics/Sensor.h"
#include "shell/GameFlow.h"
#include "shell/ScriptedKeys.h"
#include "table/Bodies.h"
#include "table/GameFlowObject_Table.h"
#include "table/PlayTable.h"

#include "ProgramEngine.h"
#include "ScriptedPlayer.h"

#include <string>
#include <vector>

namespace ProgramTable {

// Every ERROR line of the log while it lives.
struct Errors : ProgramEngine::LogCapture {
    Errors() : ProgramEngine::LogCapture(Qe::ERROR) {}
    void output(Qe::LogEntry const& entry) override
    {
        if (entry.level >= Qe::ERROR)
            lines.emplace_back(entry.text.data(), size_t(entry.text.length()));
    }
    std::vector<std::string> lines;
};

// The main menu's or, over a running table, the pause menu's current
// screen once it is fully active; null before and between screens.
inline GUI::cGUIScreen* shownScreen()
{
    cWOBScreenLayer* layer = nullptr;
    if (auto* flow = dynamic_cast<cGUIMainMenuGameFlowObject*>(gameFlow.getCurrent()))
        layer = flow->GetMenu() ? flow->GetMenu()->GetMainScreenLayer() : nullptr;
    else if (cGUIPauseMenuObject* pause = cGUIPauseMenuObject::Running())
        layer = pause->GetMainScreenLayer();
    GUI::cGUIScreen* current = layer ? layer->GetCurrentScreen() : nullptr;
    return current && current->GetState() == GUI::cGUIScreen::StateActive ? current : nullptr;
}
inline std::string shown()
{
    GUI::cGUIScreen* screen = shownScreen();
    if (!screen)
        return {};
    Qe::PureString const name = screen->GetName();
    return std::string(name.data(), size_t(name.length()));
}

// On a menu screen: moves the focus down to the option captioned
// `caption` and chooses it once its button has come in, through `press`
// (a key, answering whether it was pressed); true when chosen.
template <class Press>
bool choose(char const* caption, Press press)
{
    GUI::cGUIScreen* screen = shownScreen();
    auto* menu = screen ? dynamic_cast<cMenuScreen*>(screen->GetHandler()) : nullptr;
    cGUIMenuList* list =
        menu && menu->GetMenuSet() ? menu->GetMenuSet()->GetMenu(menu->GetMenuSet()->GetCurrentMenu()) : nullptr;
    if (!list)
        return false;
    GUI::cGUINavigationNode const* focused = screen->GetNavigationLayout().GetFocusedNode();
    for (int i = 0; i < list->m_Options.count; ++i) {
        auto const* option = dynamic_cast<cGUIMenuButtonBase const*>(list->m_Options[i]);
        cMenuButtonComponent* button = option ? option->GetButton() : nullptr;
        if (!button || !button->IsActive() || option->m_Caption.view() != Qe::PureString(caption))
            continue;
        if (button->GetNavNode() != focused)
            return press(ScriptedKey::Down) && false;
        return !button->IsBusy() && press(ScriptedKey::Enter);
    }
    return false;
}

inline GameFlowObject_Table* tableFlow() { return GameFlowObject_Table::instance(); }
// Logic table `i` of the running table once it is the game flow's current
// object (before, the loader thread builds it).
inline TSTable* table(int i = 0)
{
    GameFlowObject_Table* flow = tableFlow();
    if (!flow || gameFlow.getCurrent() != flow)
        return nullptr;
    auto* t = dynamic_cast<TSTable*>(flow->logicTable(i));
    return t && t->IsLoaded() ? t : nullptr;
}
// The package the table came from, without folder and ".qep" ("demo").
inline std::string package(TSTable& t)
{
    Qe::String const& path = t.GetTableInfo()->dataPath;
    std::string const name(path.data(), size_t(path.length()));
    size_t const slash = name.find_last_of('/');
    size_t const from = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(from, name.find(".qep|") - from);
}

// The plunger lane's sensor ("sen_lane") of `t`.
inline PolySensor* laneSensor(TSTable& t)
{
    for (int i = 0; i < t.GetObjectCount(); ++i)
        if (auto* sensor = dynamic_cast<PolySensor*>(t.GetObject(unsigned(i))))
            if (sensor->m_Geometry.view() == Qe::PureString("sen_lane"))
                return sensor;
    return nullptr;
}
// Both tables' lanes lie right of their inner wall at x = 0.217.
constexpr float kLaneWallX = 0.217f;

// A ball lies still in the plunger lane of `t`.
inline bool ballOnPlunger(TSTable& t)
{
    PolySensor const* lane = laneSensor(t);
    if (!lane || !lane->m_PhysicsSensor)
        return false;
    for (int i = 0; i < t.m_Balls.count && i < 32; ++i) {
        Physics::Ball const* ball = t.m_Balls[i] ? t.m_Balls[i]->m_Ball : nullptr;
        if (ball && ball->m_Active && (lane->m_PhysicsSensor->inside() & (1u << i)) &&
            ball->m_Velocity.length() < 0.02f)
            return true;
    }
    return false;
}
inline bool initialsOpen(TSTable& t)
{
    TSTarget* channel = t.FindObjectByShortID(TSStr("initialsCh"));
    for (int i = 0; channel && i < t.m_DMIs.GetCount(); ++i)
        if (t.m_DMIs[i] == channel)
            return true;
    return false;
}

// What a scripted player sees of `t`: the game, the ball on the plunger,
// the initials entry, the balls in play out of the lane and the flippers
// (the two lowest are left and right of their middle; one higher up is on
// the side its pivot is).
inline ScriptedPlay::TableView view(TSTable& t)
{
    ScriptedPlay::TableView v;
    PlayTable const& play = *t.GetPlayTable();
    v.gameRunning = play.m_GameInProgress && !play.m_GameOver;
    v.ballOnPlunger = ballOnPlunger(t);
    v.initials = initialsOpen(t);
    for (int i = 0; i < t.m_Balls.count && i < 32; ++i) {
        Physics::Ball const* ball = t.m_Balls[i] ? t.m_Balls[i]->m_Ball : nullptr;
        if (ball && ball->m_Active && (t.m_BallsInPlay & (1u << i)) && ball->m_Position.x < kLaneWallX)
            v.balls.push_back({ball->m_Position.x, ball->m_Position.z, ball->m_Velocity.x, ball->m_Velocity.z});
    }
    for (TSTypeManager::Iterator it = t.GetIterator(TSStr("Arm"));;) {
        TSTarget* object = nullptr;
        if (!it.GetNext(object))
            break;
        auto* arm = dynamic_cast<TSArm*>(object);
        if (arm && arm->GetBody()) {
            Qe::Point3_float const at = arm->GetBody()->m_Matrix.getTranslation();
            v.flippers.push_back({at.x, at.z, false});
        }
    }
    float lowest[2] = {-1.0f, -1.0f}, middle = 0.0f;
    for (auto const& f : v.flippers)
        if (f.z > lowest[0])
            lowest[1] = lowest[0], lowest[0] = f.z;
        else if (f.z > lowest[1])
            lowest[1] = f.z;
    int counted = 0;
    for (auto const& f : v.flippers)
        if (f.z >= lowest[1])
            middle += f.x, ++counted;
    middle = counted ? middle / float(counted) : 0.0f;
    for (auto& f : v.flippers)
        f.left = f.x < middle;
    return v;
}

} // namespace ProgramTable
