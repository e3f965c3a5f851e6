#pragma once
// Path rules of the file dialogs that need no window.
#include <string>
#include <string_view>

// Whether an initial file name names a folder rather than a file: it ends in '\', '/' or ':',
// or in "\.", "/.", ":." or "..". Such a name is not offered as the file name.
bool FileNameNamesFolder(std::string_view name);

// The folder a file dialog starts in for `path`: the path made absolute (against the current
// directory, which is only read), when it is a folder; else the folder part of it (up to its
// last separator, '\' or '/'), when that is a folder; else an empty text (the dialog's own
// choice). Nothing is changed on the way, least of all the current directory.
std::string ResolveInitialFolder(std::string_view path);

// True when this account cannot tell whether `path` exists: a folder on its way may not be
// entered (the system answers "permission denied"). An open dialog takes such a path as
// chosen, so that the command that uses it can say what the account may not do, instead of
// calling the file missing.
bool PathHiddenByAccess(std::string_view path);
