// The agent configuration every install writes to conf\Pelorin.cfg (a reinstall resets
// it): the keys, their blanks and TABs and the trailing blanks exactly as the agent's
// readers and the support staff expect them.
#pragma once

#include <string>

// The file's bytes: each line ends with CR LF, the last line is empty.
std::string DefaultConfigFileBytes();
