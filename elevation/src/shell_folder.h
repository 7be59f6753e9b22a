// The shell's SHGetFolderPathA, bound from shell32 on first use and kept until unload.
#pragma once

namespace hexmire {

// 1 when nothing is bound any more, 0 when shell32 could not be freed.
int UnbindShell32();

}  // namespace hexmire
