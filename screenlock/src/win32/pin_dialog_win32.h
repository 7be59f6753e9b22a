// The PIN dialog and the buffer where it leaves an accepted PIN.
#pragma once

#include <windows.h>

#include "pin/pin_entry.h"

namespace dornell::win32 {

// Runs the PIN dialog modally over parent: true when it ended with OK, the PIN then
// waiting in the PIN buffer.
bool RunPinDialog(HWND parent);
// Hands the waiting PIN over and wipes the buffer.
void TakePin(pin::PinText &pin);
void ForgetPin();

}  // namespace dornell::win32
