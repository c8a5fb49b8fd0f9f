#pragma once
// The program's command line. Every value is checked before anything runs:
// a frame count from 1 to 1,000,000, folders and files that exist, a
// screenshot path whose folder exists and can be written, a known table, a
// key script that reads. A bad value makes parse() answer Error with the
// reason; the program then prints the usage line and exits 2 without
// writing anything.
#include "qe/Array.h"
#include "qe/Log.h"
#include "qe/String.h"
#include "qe/Types.h"
#include "shell/ScriptedKeys.h"

struct AppOptions {
    static constexpr int MaxFrames = 1000000;
    static constexpr int MaxPushBytes = 4096;

    Qe::String dataFolder;      // the bundle folder; the default when empty
    bool tablet = false;        // --tablet (phone by default)
    bool headless = false;
    int frames = 0;             // 0: until the window closes (headless: 300)
    Qe::String screenshotPath;  // empty: none (headless runs pick one)
    Qe::String pushPayload;     // the bytes of --push FILE
    bool hasPush = false;
    Qe::DynamicArray<ScriptedKeyEvent> keys;
    // --shots FILE: lines 'FRAME NAME', each frame written as NAME.png
    // into the file's folder (the gallery of every screen takes them).
    struct Shot {
        int frame;
        Qe::String path;
    };
    Qe::DynamicArray<Shot> shots;
    Qe::String table;           // --table NAME (demo, harbour); empty: the menus
    Qe::String outboxFolder;    // --outbox DIR; empty: no mail can be sent
    // --seed: both engine generators take it once the engine has started,
    // so a scripted run repeats; without it they seed from the clock.
    bool hasSeed = false;
    u32 seed = 0;
    // --log-level, or PINBALL_LOG_LEVEL when the option is not given: the
    // lowest level the standard error shows. The per-file loggers (each
    // package member opened and closed, each texture loaded) speak only at
    // DEBUG; at INFO the log says what a player or operator follows.
    Qe::LogLevel logLevel = Qe::INFO;

    enum Result { Run, Help, Error };
    // argv[0] is the program. `error` gets the reason of an Error.
    Result parse(int argc, const char* const* argv, Qe::String& error);

    // The headless frame count when --frames is not given.
    static constexpr int DefaultHeadlessFrames = 300;
    // "debug", "notice", "info", "warning" or "error", any case.
    static bool parseLogLevel(const char* text, Qe::LogLevel& level);
    // The tables the program can enter.
    static bool isKnownTable(Qe::PureString name);
};

// "usage: pinball [--data DIR] ..." (one line).
const char* appUsageLine();
// The usage line and a short text for each option.
const char* appHelpText();
