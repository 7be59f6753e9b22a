// KPLSetup's windows: the progress window and the system-modal message boxes.
#pragma once

#include <windows.h>

#include <string>

#include "setup_texts.h"

// The modeless progress window (no owner): a text and a bar of ten steps. It is updated
// without a message loop of its own; Step lets it repaint.
class ProgressWindow {
public:
    explicit ProgressWindow(bool uninstall);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    // Shows the step's text and advances the bar by one step.
    void Step(int step);
    void Close();

private:
    HWND window_ = nullptr;
    bool uninstall_;
};

// A message box without owner, captioned "Korvan Pelorin"; OK only.
void ShowSetupMessage(SetupMessage message);
// Message 20 for a copy to destination that failed: true when the user answers OK (try
// again), false for Cancel.
bool AskRetryCopy(const std::string &destination);
// The uninstall's question; true for Yes.
bool ConfirmUninstall();
