// The file operations of an install and an uninstall.
#pragma once

#include <string>

bool PathExists(const std::string &path);
// Creates the folder when it is missing; true when it is there afterwards.
bool EnsureFolder(const std::string &folder);
// Copies, overwriting; on failure asks the user (message 20) and tries again for as long
// as the answer is OK. false when the user cancelled.
bool CopyAskingOnFailure(const std::string &source, const std::string &destination);
// Copies, overwriting; failures are not reported.
void CopyQuietly(const std::string &source, const std::string &destination);
// Copies a folder's files and subfolders into destination (created where missing),
// overwriting; failures are skipped.
void CopyFolderTree(const std::string &source, const std::string &destination);
// Deletes the files directly in folder (not its subfolders), then the folder itself.
// true when nothing was left behind; a folder that is not there counts as removed.
bool RemoveFolderFiles(const std::string &folder);
bool WriteWholeFile(const std::string &path, const std::string &bytes);
