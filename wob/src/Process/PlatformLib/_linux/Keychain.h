#pragma once
// The keychain stand-in: a key-value file readable by the user only (mode
// 0600) in the documents folder. Its values are secrets: they are never
// logged. Entries are kept per service and account.
#include "qe/String.h"

namespace PlatformLib {
namespace Keychain {

// False when there is no such entry or the file cannot be read.
bool Get(Qe::PureString service, Qe::PureString account, Qe::String& value);
// Adds or replaces an entry; false when it cannot be stored (a field with a
// tab, line feed or carriage return cannot be).
bool Set(Qe::PureString service, Qe::PureString account, Qe::PureString value);
bool Remove(Qe::PureString service, Qe::PureString account);

// The file's path: "keychain" in the documents folder unless overridden
// (tests); an empty text removes the override.
Qe::String GetFilePath();
void SetFileOverride(Qe::PureString path);

} // namespace Keychain
} // namespace PlatformLib
