/*
 * Plugs the message boxes into the shell's and the table's hooks, so code there can raise a box or
 * ask whether one is up. A request becomes a message-box process with the requested text and
 * buttons. For a table box the process also keeps a copy of each button's action, which the
 * button's handler runs.
 */
#include "WOB_GUI/MsgBoxInstall.h"

#include "WOB_GUI/GUIMsgBox.h"
#include "shell/ShellHooks.h"
#include "table/TableGuiHooks.h"

namespace {

// A table's box: each button runs the table's action for it.
class cTableMsgBoxProcess : public cGUIMsgBoxProcess {
public:
    explicit cTableMsgBoxProcess(const TableMessageBox& box) : cGUIMsgBoxProcess(box.text, 0, 0, 0) {
        // Clamped to the two slots of m_Actions: a count of -1 gives no buttons, 3 gives two.
        const int count = box.buttonCount < 0 ? 0 : (box.buttonCount > 2 ? 2 : box.buttonCount);
        for (int i = 0; i < count; ++i) {
            m_Actions[i] = box.buttons[i].action;
            // The handler is passed only the process, not which button was pressed, so each button
            // gets its own function that supplies the index.
            AddFunction(box.buttons[i].text, box.buttons[i].style,
                        i == 0 ? Handler::create<cTableMsgBoxProcess, &cTableMsgBoxProcess::Run0>(this)
                               : Handler::create<cTableMsgBoxProcess, &cTableMsgBoxProcess::Run1>(this),
                        0);
        }
    }

private:
    void Run0(cGUIMsgBoxProcess*) { Run(0); }
    void Run1(cGUIMsgBoxProcess*) { Run(1); }
    void Run(int index) {
        if (m_Actions[index].getObject()) m_Actions[index]();
    }

    Qe::Delegate<void()> m_Actions[2];
};

void showShellMessageBox(Qe::PureString text, Qe::PureString button) {
    PlatformLib::RCOReference<cGUIMsgBoxProcess> box(new cGUIMsgBoxProcess(text, 0, 0, 0));
    // The notice has nothing to run on its button, hence the empty handler.
    box->AddFunction(button, 0, cGUIMsgBoxProcess::Handler(), 0);
}

void showTableMessageBox(const TableMessageBox& box) {
    // The process manager keeps it until it is answered.
    PlatformLib::RCOReference<cGUIMsgBoxProcess> process(new cTableMsgBoxProcess(box));
}

} // namespace

void removeMessageBoxes() {
    // These must stay the same functions that installMessageBoxes adds, or a registration would be
    // left behind.
    shellHooks.showMessageBox.remove(&showShellMessageBox);
    tableGuiHooks.isMessageBoxActive.remove(&cGUIMsgBoxHandler::IsActiveNow);
    tableGuiHooks.showMessageBox.remove(&showTableMessageBox);
}

void installMessageBoxes() {
    // Each registration once, however often this runs.
    removeMessageBoxes();
    shellHooks.showMessageBox.add(HookRank::Default, &showShellMessageBox);
    tableGuiHooks.isMessageBoxActive.add(HookRank::Default, &cGUIMsgBoxHandler::IsActiveNow);
    tableGuiHooks.showMessageBox.add(HookRank::Default, &showTableMessageBox);
}
