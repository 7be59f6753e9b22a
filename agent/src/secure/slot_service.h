// The agent's secure slots as the rest of the agent calls them: start-up, the
// connection threads' look-ups, the listener's idle reaper, the window's close of
// one owner's sessions and the release at exit.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Allocates the free slots that the agent's settings ask for (SecureSlotCount): 0, or -1.
int InitSlot();
// The idle reaper (IdleTime and auto_close_time from the settings); runs the
// auto-close action when the agent should end.
void sman_garbage_collect();
void sman_close_owner(int32_t owner);
void sman_release_all();
// The listener has bound its port: the auto-close time counts from now.
void NoteSlotsListenerStart();

// What the reaper does when the agent should end after its sessions (the program
// sends WM_DESTROY to its own window); unset: nothing.
extern void (*g_slotAutoCloseAction)();

// Held while a slot is filled or freed after a handshake; taken before the slot lock.
std::mutex &SessionUpdateMutex();

// Draws a new critical count for a slot and stores it there (the answer relay sends
// the same number in the count cookie): the count, or -1 when the generator failed,
// which the slot then holds so that no presented count matches it.
int32_t IssueSlotCriticalCount(int32_t slot);

// The serial of the session that a slot holds now, 0 when none: how the cookie store
// tells a session cookie whose slot has taken another session.
uint64_t SessionMarkOfSlot(int32_t slot);
