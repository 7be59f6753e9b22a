// The running agent, found by its window (class and title "Pelorin").
#pragma once

bool AgentWindowExists();
// Sends the agent's window WM_DESTROY (the agent then restores the browsers and quits);
// false when there is no agent.
bool CloseAgent();
// Returns once the agent's window is gone, however long that takes.
void WaitForAgentToEnd();
