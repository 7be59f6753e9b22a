// Where a low-integrity process may write: the user's AppData\LocalLow folder.
#pragma once

namespace hexmire {

// True when path begins, ignoring ASCII case, with profile + "\AppData\LocalLow" (that text
// cut to 1,023 characters). A NULL path is not under it.
bool IsUnderLowIntegrityFolder(const char *path, const char *profile);

}  // namespace hexmire
