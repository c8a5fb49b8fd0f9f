#pragma once
// Live messages: one showing of a message on the dot-matrix display, made
// by a message template when an event shows it, queued, drawn and ended by
// a display channel. A Msg stands still when its text fits its clip and
// swings slowly left and right when it does not; it ends when its timer
// runs out. Live messages are made at run time from a pool and saved inline
// where a channel's lists hold them.
#include "CTessel/Common/TSTarget.h"
#include "CTessel/RGX/DotMatrix/DotMatrixProviders.h"
#include "CTessel/RGX/DotMatrix/TSDotMatrixText.h"
#include "CTessel/RGX/DotMatrix/TSDynObjectPVP.h"
#include "CTessel/RGX/DotMatrix/TSFont.h"
#include "CTessel/RGX/DotMatrix/Timers.h"

class DotMatrix;

class MsgBase : public TSTarget {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    virtual void Display(DotMatrix* root);
    virtual bool End();
    virtual void Align(DotMatrix* root);
    virtual void Update();

    // Sets up a message a template made: font, text, timer (its Length, at
    // most 5 s, is the swing period), the alignment codes (a word keeps its
    // first letter, a "P" code all of it) and the clip.
    void Create(TSFont* font, const TSUcs2& text, const TSPtr<TimerBase>& timer, const TSStr& horizontal,
                const TSStr& vertical, DotmatrixMessageClip* clip);
    // A new text is laid out and aligned again; the same text changes nothing.
    void SetText(const TSUcs2& text);

    // StartTime is saved relative to the logic time of the save, and is
    // absolute again right after it (PostSave) and after a load.
    void PreSave() override;
    void PostSave() override;
    bool PostLoad() override;

    void SetKey(const TSStr& v) { m_Key = v; }
    void SetFont(TSFont* const& v) { m_Font = v; }
    void SetTxt(const TSUcs2& v) { m_Txt = v; }
    void SetTimer(const TSPtr<TimerBase>& v) { m_Timer = v; }
    void SetHorizontal(const TSStr& v) { m_Horizontal = v; }
    void SetVertical(const TSStr& v) { m_Vertical = v; }
    void SetStartTime(const f32& v) { m_StartTime = v; }
    void SetPosX(const f32& v) { m_PosX = v; }
    void SetPosY(const f32& v) { m_PosY = v; }
    void SetPosValid(const bool& v) { m_PosValid = v; }
    void SetClipOffset(const f32& v) { m_ClipOffset = v; }
    void SetClipWidth(const f32& v) { m_ClipWidth = v; }
    void SetClipLast(const f32& v) { m_ClipLast = v; }
    void SetLength(const f32& v) { m_Length = v; }
    void SetWidth(const f32& v) { m_Width = v; }
    void SetHeight(const f32& v) { m_Height = v; }
    void SetFirst(const bool& v) { m_First = v; }
    void SetReplaceOnly(const bool& v) { m_ReplaceOnly = v; }

    TSStr m_Key;
    TSFont* m_Font = nullptr;
    TSUcs2 m_Txt;
    TSPtr<TimerBase> m_Timer;
    TSStr m_Horizontal;
    TSStr m_Vertical;
    f32 m_StartTime = 0.0f;
    f32 m_PosX = 0.0f;
    f32 m_PosY = 0.0f;
    bool m_PosValid = false;
    f32 m_ClipOffset = 0.0f;
    f32 m_ClipWidth = 128.0f;
    f32 m_ClipLast = 0.0f;
    f32 m_Length = 0.0f;
    f32 m_Width = 0.0f;
    f32 m_Height = 0.0f;
    bool m_First = false;
    bool m_ReplaceOnly = false;

    TSDotMatrixTextRef m_TextLayout;
    f32 m_FullWidth = 0.0f;

protected:
    f32 LogicTime() const;
};

// The live message of Message templates.
class Msg : public MsgBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc&) {}

    static void* operator new(std::size_t n) { return PooledObject<Msg>::Allocate(n); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* p) noexcept { PooledObject<Msg>::Release(p); }
    static TSTarget* CreatePooled(TSEngine* engine, TSTargetDesc* desc, int count, const TSStr& name,
                                  bool initialize) {
        return InitTarget(engine, new Msg(), desc, count, name, initialize);
    }
    static void CleanupGlobalMemory() { PooledObject<Msg>::GetObjectPool().Shutdown(); }
};

class IntNumber;

// The live message of ScrolledMessage templates: it crosses the display once
// from right to left, in a time measured from its template's unformatted
// text (EngMsg), and then ends. Its clip edges are number objects read at
// every frame, so the rules can move the clip while it scrolls.
class ScrolledMsg : public MsgBase {
public:
    static TSTargetDesc* GetDescStatic();
    static void Describe(TSTargetDesc& desc);

    static void* operator new(std::size_t n) { return PooledObject<ScrolledMsg>::Allocate(n); }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void* p) noexcept { PooledObject<ScrolledMsg>::Release(p); }
    static TSTarget* CreatePooled(TSEngine* engine, TSTargetDesc* desc, int count, const TSStr& name,
                                  bool initialize) {
        return InitTarget(engine, new ScrolledMsg(), desc, count, name, initialize);
    }
    static void CleanupGlobalMemory() { PooledObject<ScrolledMsg>::GetObjectPool().Shutdown(); }

    // Speed in dots per 1/60 s (one that is no finite number counts as 0:
    // the text stays past the right edge); a negative speed is the scroll
    // time in seconds.
    void Create(TSFont* font, const TSUcs2& text, f32 speed, const TSUcs2& engMsg, int yOffset, IntNumber* clipX,
                IntNumber* clipY, IntNumber* clipWidth, IntNumber* clipHeight);

    void Display(DotMatrix* root) override;
    // Over once more than FullTime seconds have passed since it was made.
    bool End() override;
    void Align(DotMatrix* root) override;
    // Also measures EngMsg.
    void Update() override;

    void SetClip_X(IntNumber* const& v) { m_ClipX = v; }
    void SetClip_Y(IntNumber* const& v) { m_ClipY = v; }
    void SetClip_Width(IntNumber* const& v) { m_ClipW = v; }
    void SetClip_Height(IntNumber* const& v) { m_ClipH = v; }
    void SetSpeed(const f32& v) { m_Speed = v; }
    void SetFullTime(const f32& v) { m_FullTime = v; }
    void SetEngMsg(const TSUcs2& v) { m_EngMsg.Set(v.view()); }
    void SetEnd(const bool& v) { m_End = v; }

    IntNumber* m_ClipX = nullptr;
    IntNumber* m_ClipY = nullptr;
    IntNumber* m_ClipW = nullptr;
    IntNumber* m_ClipH = nullptr;
    f32 m_Speed = 0.0f;
    f32 m_FullTime = 0.0f;
    TSUcs2 m_EngMsg;
    bool m_End = false;

    f32 m_EngWidth = 0.0f;
    s32 m_YOffset = 0;
};

struct TSDynObjectPVPMsgBase : TSDynObjectPVP<MsgBase> {
    TSDynObjectPVPMsgBase() : TSDynObjectPVP<MsgBase>("MsgBase") {}
};

using TSMessageListPVP = TSArrayPVP<TSPtr<MsgBase>, TSDynObjectPVPMsgBase>;

#include "CTessel/RGX/DotMatrix/DMIEventEntry.h"

// The channel's end bookkeeping: which event a finished animation or live
// message reports to.
using TSAnimEndPVP = TSMapPVP<DotmatrixAnimation*, DMIEventEntry, TSObjectPVPDotmatrixAnimation, TSDMIEventEntryPVP,
                              TSDefaultCompare<DotmatrixAnimation*>>;
using TSMsgEndPVP =
    TSMapPVP<TSPtr<MsgBase>, DMIEventEntry, TSDynObjectPVPMsgBase, TSDMIEventEntryPVP, TSDefaultCompare<TSPtr<MsgBase>>>;
