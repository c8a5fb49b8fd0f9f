#pragma once
// Interfaces of logic objects, and the host services the logic asks for.
//
// Interface<T> gives each interface type a small process-wide number; a logic
// class that implements T stores a cast function at that number in its type
// descriptor, so any holder of a logic object can ask for its T part without
// run-time type information.
//
// TSInterface is the host: the logic clock the host keeps, the debug output
// stream, localised strings and the registry of host components. One
// instance serves the process (the pinball table installs its own subclass).
#include "CTessel/Common/TSContainers.h"
#include "CTessel/Common/TSString.h"
#include "CTessel/Common/TSTypes.h"
#include "qe/Stream.h"
#include "qe/String.h"
#include "qe/Types.h"
#include "qe/Ucs2.h"

class InterfaceBase {
public:
    // The size of a descriptor's cast table: ids at or above it cannot be cast.
    static constexpr int kMaxInterfaces = TSTargetDesc::kMaxInterfaces;

    virtual ~InterfaceBase() = default;
    virtual int GetInterfaceID() const = 0;

    // The next free id, counting from 0. Past the cast table it reports an
    // error; such an interface cannot be registered in a descriptor.
    static int GetNextInterfaceID();
};

template <class T>
class Interface : public InterfaceBase {
public:
    // Drawn once, on first use.
    static int StaticGetInterfaceID() {
        static const int id = GetNextInterfaceID();
        return id;
    }
    int GetInterfaceID() const override { return StaticGetInterfaceID(); }
};

// A component the host offers to the logic under a type text.
class TSComponentInterface {
public:
    virtual ~TSComponentInterface() = default;
    virtual TSStr GetComponentInterfaceType() const = 0;
};

class TSInterface : public Qe::OutputStream {
public:
    TSInterface();
    ~TSInterface() override;

    // The host of the process; null until one is created.
    static TSInterface* m_Instance;
    // Creates the host; a host already there is replaced and deleted.
    template <class T>
    static T* CreateInterface() {
        T* host = new T();
        Install(host);
        return host;
    }
    static void DestroyInterface() { Install(nullptr); }

    // ---- debug output: lines go to the "TS" log at DEBUG ---------------------
    void close() override;
    int writeRaw(void const* p, int n) override;
    void writeSafe(void const* p, int n) override;
    int position() const override { return m_Position; }
    bool seekSet(int p) override;
    bool seekCurrent(int delta) override;
    void fill(char c, int n) override;

    // ---- clock -----------------------------------------------------------------
    virtual void Initialize() {}
    virtual void ResetTime() { m_Time = 0.0f; }
    virtual void SetTime(float seconds) { m_Time = seconds; }
    virtual float GetTime() { return m_Time; }

    // ---- settings and localised strings ----------------------------------------
    virtual int GetControlMethod() { return 2; }
    virtual bool IsLocalizationEnabled() { return true; }
    virtual bool IsFreeViewEnabled() { return true; }
    virtual void RegisterString(const Qe::PureString& key) { (void)key; }
    virtual void RegisterStringU16(const Qe::PureUcs2& key) { (void)key; }
    // The base host has no string table: every lookup answers the key, as
    // 16-bit text (8-bit keys widened one unit per byte).
    virtual TSUcs2 GetString(const Qe::PureString& key, bool englishOnly);
    virtual TSUcs2 GetStringU16(const Qe::PureUcs2& key, bool englishOnly);
    virtual TSUcs2 GetEngString(const Qe::PureString& key);
    virtual TSUcs2 GetEngStringU16(const Qe::PureUcs2& key);
    virtual void OnPlayerChange(int player) { (void)player; }

    // ---- host components -------------------------------------------------------
    // Entered under its type text; a second component of the same text
    // replaces the first (with a warning).
    void RegisterComponentInterface(TSComponentInterface* component);
    void UnregisterComponentInterface(TSComponentInterface* component);
    TSComponentInterface* GetComponentInterface(const TSStr& typeText) const;

    float GetFrameRate() const { return m_FrameRate; }

protected:
    float m_FrameRate = 60.0f; // read by the interpolators; never changes
    float m_Time = 0.0f;

private:
    static void Install(TSInterface* host);
    void flushLine();

    TSMap<TSStr, TSComponentInterface*> m_Components;
    Qe::String m_Line; // debug output waiting for its line end
    int m_Position = 0;
};
