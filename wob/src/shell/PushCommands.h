#pragma once
// Push notifications: a payload (JSON) carries the dictionary "aps" with the
// command text "p" and the notification's id "i". The command is split at
// ';'; its first field names one call of the push-notification manager.
//
// Payloads come from outside, so they are read by the JSON library within
// bounds: at most 4096 bytes, objects and arrays nested at most 4 deep, no
// key twice in one object, no zero character in "p" or "i". Any JSON value
// may sit beside them ("badge": 1, "content-available": true). Whole numbers
// in the command are range-checked (a released table's id is at least 1).
// An unknown command, a wrong field count, a "p" that is not a text or a
// payload that does not parse makes no call.
//
// The manager does not exist yet: its operations are hook slots here.
#include "qe/Array.h"
#include "qe/String.h"
#include "shell/ShellHooks.h"

struct PushHooks {
    // id, table id, dialog type, text key, unique id
    HookSlot<void(const Qe::String&, int, int, const Qe::String&, const Qe::String&)> TableReleased;
    // id, text key, unique id
    HookSlot<void(const Qe::String&, const Qe::String&, const Qe::String&)> OpenURL;
    // id, text key
    HookSlot<void(const Qe::String&, const Qe::String&)> Inform;
    // id, text key, four table names (missing ones empty)
    HookSlot<void(const Qe::String&, const Qe::String&, const Qe::EmbeddedArray<Qe::String, 4>&)> MultiTableReleased;
    // id
    HookSlot<void(const Qe::String&)> StartSkillzGame;
    // Whether the application was launched by the notification.
    HookSlot<void(bool)> SetStartWithNotification;
};

extern PushHooks pushHooks;

namespace PushPayload {

constexpr int MaxBytes = 4096;
constexpr int MaxDepth = 4;

// The two texts of "aps" the command needs.
struct Aps {
    Qe::String command;  // "p"
    Qe::String id;       // "i"
    bool hasCommand = false;
    bool hasId = false;
};

// Reads a payload; false (the reason logged) when it is not a bounded,
// well-formed JSON object as above. Values other than the texts "aps".p and
// "aps".i are read and dropped.
bool read(const char* data, int size, Aps& out);

} // namespace PushPayload

// Decodes a payload into one call of the manager, then
// SetStartWithNotification(launched). True when a call was made.
bool ProcessPushNotification(const char* data, int size, bool launched);
