/*
 * Runs a queue of lines in which m_Index names the line at work and m_Countdown the updates left
 * before it may start. The Add calls fill the queue and resolve the labels, and nothing moves
 * until StartProcessing sets the index to 0. ProcessEvents then hands the current line to the step
 * for its kind, which returns true once the line is done. Skipping and restoring put lines
 * straight into their final state through SkipEvent, with no count-up steps or sounds.
 */
#include "WOB_GUI/ResultScreens/ResultEventHandler.h"

#include "GUI/Components/GUIListBox.h"
#include "GUI/GUIComponent.h"
#include "WOB_GUI/ResultScreens/SingleResultLBDesc.h"
#include "WOB_GUI/GUISFX.h"
#include "WOB_GUI/ResultScreens/ResultsLog.h"
#include "qe/Random.h"
#include "shell/ScoreText.h"

#include <algorithm>

// ---- label ------------------------------------------------------------------------------------

cResultLabelComponent::cResultLabelComponent(GUI::cGUIComponentGroup* group, const Qe::SharedPointer<cGUIQEMovie>& movie,
                                             const Qe::PureString& path, int id)
    : cSimpleLabelComponent(group, movie, path, id, false)
{
}

void cResultLabelComponent::Show(const Qe::PureUcs2& text, bool highlighted)
{
    // A text without data has a null pointer, which the string must not be given; u"" stands in
    // for it.
    m_Text.assign(text.data() ? reinterpret_cast<const char16_t*>(text.data()) : u"", static_cast<size_t>(text.length()));
    m_Highlighted = highlighted;
    SetText(text);
    if (m_Node.AsText()) m_Node.AnimateSelectionColor(highlighted ? 1.0f : 0.0f, false);
}

// ---- queue ------------------------------------------------------------------------------------

namespace {

cResultLabelComponent* FindLabel(GUI::cGUIComponentGroup* group, int id)
{
    // A negative id means no label. A component of another type also gives null, and ShowTitle and
    // ShowValue pass over null labels.
    if (!group || id < 0) return nullptr;
    return dynamic_cast<cResultLabelComponent*>(group->GetComponent(id));
}

} // namespace

void cResultEventHandler::AddScoreCountEvent(int titleId, int valueId, const Qe::PureUcs2& title, char prefix,
                                             long long target, int endSound, bool highlight, long long start)
{
    // m_Index is an s8 that ends equal to the line count, so 127 is the largest count it can hold.
    if (m_Lines.count >= MaxLines) {
        log_results.write(Qe::WARNING, "the result queue is full (%n lines): a line is left out", m_Lines.count);
        return;
    }
    sEvent& line = m_Lines.add();
    line.kind = 0;
    // The line keeps its own copy of the title, cut at 256 characters.
    line.titleLength = std::min(title.length(), MaxTitle);
    if (line.titleLength > 0) std::copy_n(title.data(), line.titleLength, line.title);
    line.titleLabel = FindLabel(m_Group, titleId);
    line.valueLabel = FindLabel(m_Group, valueId);
    line.current = start;
    line.target = target;
    line.endSound = endSound;
    line.titlePending = 1;
    line.highlight = highlight ? 1 : 0;
    line.prefix = static_cast<u8>(prefix);
}

void cResultEventHandler::AddPlaceChangeEvent(int from, int to, SingleResultLBDesc* ranking, cGUIListBox* list)
{
    if (m_Lines.count >= MaxLines) {
        log_results.write(Qe::WARNING, "the result queue is full (%n lines): the place change is left out", m_Lines.count);
        return;
    }
    sEvent& line = m_Lines.add();
    line.kind = 1;
    line.titlePending = 0;
    line.fromRow = from;
    line.toRow = to;
    line.steps = 0;
    line.ranking = ranking;
    line.list = list;
}

void cResultEventHandler::ResetEvents(bool keepIndex)
{
    // A kept index lets RestoreEvents, once the queue is filled again, finish the lines up to the
    // place reached before.
    if (!keepIndex) m_Index = -1;
    m_Countdown = 0;
    m_Lines.removeAll();
}

void cResultEventHandler::ProcessEvents()
{
    if (!IsPending()) return;
    // After a line ends the countdown is 45: the next 44 calls return here and the 45th starts the
    // following line. While a line runs it is 0, drops to -1 and is set back, so each update takes
    // a step.
    if (--m_Countdown > 0) return;
    m_Countdown = 0;
    sEvent& line = m_Lines[m_Index];
    if (line.kind == 1 ? ProcessPlaceChangeEvent(line) : ProcessScoreCountEvent(line)) {
        m_Countdown = m_Pause;
        ++m_Index;
    }
}

void cResultEventHandler::SkipEvents()
{
    for (int i = 0; i < m_Lines.count; ++i) SkipEvent(m_Lines[i]);
    m_Index = static_cast<s8>(m_Lines.count);
}

void cResultEventHandler::RestoreEvents()
{
    if (m_Index == -1) return;
    // Once the queue has run out the index equals the line count, so it is cut to the last line.
    const int last = std::min<int>(m_Index, m_Lines.count - 1);
    for (int i = 0; i <= last; ++i) SkipEvent(m_Lines[i]);
    if (m_Index < m_Lines.count) ++m_Index;
}

void cResultEventHandler::SkipEvent(sEvent& line)
{
    if (line.kind == 1) {
        if (line.ranking) line.ranking->FinishPlaceChange();
        if (line.list) line.list->Refresh();
        return;
    }
    line.titlePending = 0;
    // A negative target marks a line without a value; its label gets the prefix alone.
    if (line.target >= 0) line.current = line.target;
    ShowTitle(line);
    ShowValue(line);
}

// Prefix '+' with 5 gives "+ 5", with -1 just "+". Output stops at the capacity of `out`.
void cResultEventHandler::ValueText(char prefix, long long value, Qe::StaticUcs2& out)
{
    s32 at = 0;
    if (prefix != 0 && at < out.capacity()) out.data()[at++] = static_cast<u8>(prefix);
    if (value >= 0) {
        if (prefix != 0 && at < out.capacity()) out.data()[at++] = ' ';
        u16 digits[40];
        Qe::StaticUcs2 number(digits, 40);
        getScoreString(value, number, MillionLimit);
        for (s32 i = 0; i < number.length() && at < out.capacity(); ++i) out.data()[at++] = number.data()[i];
    }
    out.setLength(at);
}

bool cResultEventHandler::ProcessScoreCountEvent(sEvent& line)
{
    if (line.titlePending) {
        line.titlePending = 0;
        ShowTitle(line);
    }
    if (line.target < 0) {
        ShowValue(line);
        return true;
    }
    rinc(line, 30);
    ShowValue(line);
    return line.current >= line.target;
}

bool cResultEventHandler::ProcessPlaceChangeEvent(sEvent& line)
{
    // Steps 1 to 59 move the rows and the 60th settles the order. From row 5 to row 2 the player's
    // row moves 3/60 of a row per step, while rows 2, 3 and 4 each move 1/60 the other way.
    if (++line.steps >= PlaceChangeSteps) {
        if (line.ranking) line.ranking->FinishPlaceChange();
        if (line.list) line.list->Refresh();
        return true;
    }
    if (!line.ranking) return false;
    const float step = 1.0f / PlaceChangeSteps;
    line.ranking->MoveRow(line.fromRow, static_cast<float>(line.fromRow - line.toRow) * step);
    for (int row = line.toRow; row < line.fromRow; ++row) line.ranking->MoveRow(row, -step);
    return false;
}

void cResultEventHandler::rinc(sEvent& line, int divisor)
{
    // For a target of 600000 and divisor 30 the base is 10000 and the random spread another 10000,
    // which makes the count-up uneven. The minimum of 1 keeps small targets moving.
    const long long base = line.target / (divisor * 2);
    const long long spread = line.target / divisor - base;
    long long step = base + static_cast<long long>(Qe::fastRandom.getU64(static_cast<u64>(spread)));
    if (step < 1) step = 1;
    line.current += step;
    if (line.current < line.target) {
        gGUISFX.PlaySFX(gGUISFX.m_ScoreCount);
        return;
    }
    // An overshoot is cut back, so the line ends exactly on its target.
    line.current = line.target;
    gGUISFX.PlaySFX(line.endSound);
}

void cResultEventHandler::ShowValue(sEvent& line)
{
    if (!line.valueLabel) return;
    u16 buffer[48];
    Qe::StaticUcs2 text(buffer, 48);
    ValueText(static_cast<char>(line.prefix), line.target < 0 ? -1 : line.current, text);
    line.valueLabel->Show(text, line.highlight != 0);
}

void cResultEventHandler::ShowTitle(sEvent& line)
{
    if (line.titleLabel) line.titleLabel->Show(Qe::PureUcs2(line.title, line.titleLength), line.highlight != 0);
}
