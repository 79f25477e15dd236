#pragma once

// The window tests' stand-ins: the fake audio components and the shell that answers
// dialogs from a script.
#include "support/FakeAudio.h"
#include "support/ScriptedShell.h"
