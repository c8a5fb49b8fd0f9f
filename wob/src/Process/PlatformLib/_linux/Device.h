#pragma once
// Device and folder queries of the application, served on Linux by POSIX and
// the XDG folders. Tests point the folders elsewhere with the Set...Override
// functions (an empty text removes an override).
//
//   documents: $XDG_DATA_HOME/wob, else $HOME/.local/share/wob
//   caches:    $XDG_CACHE_HOME/wob, else $HOME/.cache/wob
#include "qe/String.h"

// The application's documents folder, created when missing.
Qe::String getDocumentPath();
// The application's cache folder, created when missing.
Qe::String getCachePath();
// The hardware model identifier ("x86_64", "aarch64"...).
Qe::String getDeviceType();
// The application's short version text.
Qe::String getGameVersionCode();
// The system's name and version, "Linux 6.1.0".
Qe::String getSystemNameAndVersion();

void setDocumentPathOverride(Qe::PureString path);
void setCachePathOverride(Qe::PureString path);
void setDeviceTypeOverride(Qe::PureString type);
void setGameVersionCodeOverride(Qe::PureString version);

// The folder the mail composer writes composed messages into, as ".eml"
// files (the program's --outbox). Empty, the default: the device cannot
// send mail.
Qe::String getMailOutboxFolder();
void setMailOutboxFolder(Qe::PureString folder);
