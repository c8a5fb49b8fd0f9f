#pragma once
// Starts a program with one argument, detached: fork, fork again, execvp in
// the grandchild (which init adopts, so no zombie stays behind). No shell is
// involved, so the argument reaches the program byte for byte.

// True when the program was started; false (with errno's text logged) when
// the fork or the exec failed.
bool startDetached(const char* program, const char* argument);
