#pragma once
// The program's engine without a table on the command line, as the
// program's main installs it, stepped in fixed 1/60 s steps under scripted
// keys, for the content tests that walk the menus: the screen the main menu
// shows, the voices the sound manager starts (its start observer) and the
// log's lines.
#include "GUI/Components/BasicGUIComponent.h"
#include "GUI/GUIScreen.h"
#include "WOB_GUI/ResultScreens/TrophyScreen.h"
#include "WOB_GUI/Screens/PSP2/CollectionScreen.h"
#include "WOB_GUI/GUIMainMenu.h"
#include "WOB_GUI/Layers/WOBScreenLayer.h"
#include "shell/GameFlow.h"
#include "shell/InitAppObject.h"
#include "shell/ScriptedKeys.h"
#include "shell/SoundManager.h"

#include "ProgramEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace MenuRunning {

using Clock = std::chrono::steady_clock;

// Every log line at INFO and above.
struct LogLines : ProgramEngine::LogCapture {
    LogLines() : ProgramEngine::LogCapture(Qe::INFO) {}
    void output(Qe::LogEntry const& entry) override
    {
        lines.emplace_back(entry.text.data(), size_t(entry.text.length()));
    }
    // A line from the `first` on holds `part`.
    bool holds(std::string const& part, size_t first = 0) const
    {
        for (size_t i = first; i < lines.size(); ++i)
            if (lines[i].find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

// A voice the sound manager started: the wave's name (no package, folder or
// ".wav"), the voice type, the frame and the time.
struct Start {
    std::string name;
    int type;
    int frame;
    Clock::time_point at;
};

// The program's engine without a table on the command line, as the
// program's main installs it, stepped in fixed 1/60 s steps.
class MenuRun {
public:
    // `beforeStart` runs between the installs and the engine's start.
    template <class BeforeStart>
    MenuRun(std::string const& folder, BeforeStart beforeStart)
    {
        ProgramEngine::install(folder);
        sfxManager.setStartObserver(
            [](void* context, Sfx, Qe::PureString path, int type) {
                auto* run = static_cast<MenuRun*>(context);
                std::string name(path.data(), size_t(path.length()));
                name = name.substr(name.find_last_of("|/") + 1);
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0)
                    name.resize(name.size() - 4);
                run->m_Starts.push_back({name, type, run->m_Frame, Clock::now()});
            },
            this);
        beforeStart();
        ProgramEngine::start();
    }
    explicit MenuRun(std::string const& folder) : MenuRun(folder, [] {}) {}
    ~MenuRun()
    {
        ProgramEngine::stop();
        sfxManager.setStartObserver(nullptr, nullptr);
    }

    bool booted() const { return !InitAppObject::bootFailed(); }
    int frame() const { return m_Frame; }
    std::vector<Start> const& starts() const { return m_Starts; }
    // The names of the voices started from `first` on, for messages.
    std::string startsText(size_t first = 0) const
    {
        std::string text;
        for (size_t i = first; i < m_Starts.size(); ++i)
            text += " " + m_Starts[i].name + "@" + std::to_string(m_Starts[i].frame);
        return text.empty() ? " none" : text;
    }
    // A voice of that wave and type was started from `first` on.
    bool started(size_t first, char const* name, int type) const
    {
        for (size_t i = first; i < m_Starts.size(); ++i)
            if (m_Starts[i].name == name && m_Starts[i].type == type)
                return true;
        return false;
    }

    // The screen the main menu shows: once it is fully active (the screen
    // layer's back key acts only then), or as soon as it is active at all.
    std::string screen(bool fully = true) const
    {
        GUI::cGUIScreen* current = shownScreen(fully);
        if (!current)
            return {};
        Qe::PureString const name = current->GetName();
        return std::string(name.data(), size_t(name.length()));
    }
    // The handler of the fully active screen as a T; null for another.
    template <class T>
    T* shown() const
    {
        GUI::cGUIScreen* current = shownScreen(true);
        return current ? dynamic_cast<T*>(current->GetHandler()) : nullptr;
    }
    // Steps until `done` holds, at most `limit` frames; false at the limit.
    template <class Done>
    bool stepUntil(Done done, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            step();
        }
        return done();
    }
    // Steps until the screen is fully active, then half a second more, as
    // a player waits for it to settle; false at the limit.
    bool stepUntilScreen(char const* name, int limit)
    {
        if (!stepUntil([&] { return screen() == name; }, limit))
            return false;
        for (int i = 0; i < 30; ++i)
            step();
        return screen() == name;
    }
    // The key down from the next step for two frames (or `frames`), then up.
    void press(ScriptedKey key, int frames = 2)
    {
        m_Keys.press(m_Frame + 1, key, frames);
    }
    // One key event, given before its frame's step (a scripted player's).
    void give(ScriptedKeyEvent const& event) { m_Keys.give(event); }
    void step()
    {
        m_Keys.step(++m_Frame);
    }

private:
    GUI::cGUIScreen* shownScreen(bool fully) const
    {
        auto* flow = dynamic_cast<cGUIMainMenuGameFlowObject*>(gameFlow.getCurrent());
        cGUIMainMenuObject* menu = flow ? flow->GetMenu() : nullptr;
        cWOBScreenLayer* layer = menu ? menu->GetMainScreenLayer() : nullptr;
        GUI::cGUIScreen* current = layer ? layer->GetCurrentScreen() : nullptr;
        if (!current || !current->IsActive() || (fully && current->GetState() != GUI::cGUIScreen::StateActive))
            return nullptr;
        return current;
    }

    int m_Frame = 0;
    ProgramEngine::Keys m_Keys;
    std::vector<Start> m_Starts;
};

// The component has the focus.
inline bool focused(GUI::cGUIComponent* component)
{
    return component && (component->GetState() & cBasicGUIComponent::StateFocused) != 0;
}

// Presses `key` until `done` holds (each press given 20 frames), at most
// `times`; false when it never did.
template <class Done>
bool pressUntil(MenuRun& run, ScriptedKey key, Done done, int times)
{
    for (int i = 0; i < times && !done(); ++i) {
        run.press(key);
        run.stepUntil([] { return false; }, 20);
    }
    return done();
}

// On the collection: down to its bottom row, along it to the button of
// `id` (1 options, 2 trophies, 3 leaderboards, 4 help), then Enter.
inline void pressBottomButton(MenuRun& run, int id)
{
    auto* collection = run.shown<cCollectionScreen>();
    ASSERT_NE(collection, nullptr);
    auto button = [&](int n) { return collection->m_ComponentGroup->GetComponent(n); };
    ASSERT_TRUE(pressUntil(
        run, ScriptedKey::Down,
        [&] {
            for (int n = 1; n <= 5; ++n)
                if (focused(button(n)))
                    return true;
            return false;
        },
        6))
        << "the bottom row never took the focus";
    ASSERT_TRUE(pressUntil(run, ScriptedKey::Right, [&] { return focused(button(id)); }, 6)) << "button " << id;
    run.press(ScriptedKey::Enter);
}

// From the collection to the trophies, the carousel turned left to the
// wizard-score group (the demo, first shown, has none of its own); null
// when the screen or the group never showed.
inline cTrophyScreen* showWizardTrophies(MenuRun& run)
{
    pressBottomButton(run, 2);
    if (!run.stepUntilScreen("TrophyScreen", 180))
        return nullptr;
    auto* trophies = run.shown<cTrophyScreen>();
    bool const shown = trophies && pressUntil(
                                       run, ScriptedKey::Left,
                                       [&] {
                                           return trophies->GetChangeState() == cTrophyScreen::Change_Shown &&
                                                  trophies->GetIcon(0)->GetAchievementId() == 1001;
                                       },
                                       4);
    return shown ? trophies : nullptr;
}

} // namespace MenuRunning
