/*
 * Defines the one hook table that subsystems fill and the shell calls.
 */
#include "shell/ShellHooks.h"

ShellHooks shellHooks;
