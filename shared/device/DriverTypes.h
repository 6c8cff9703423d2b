#pragma once

#include "Registry.h"

#include <QString>

// Driver data folders, "Morvantel/Velmo" under the XDG data folders.
//
// Per user: $XDG_DATA_HOME (default ~/.local/share).
// All users: the first entry of $XDG_DATA_DIRS (default /usr/local/share:/usr/share) in which the
// folder exists writable or can be created, else /var/lib. When none of these is writable (an
// ordinary user on a stock system), the per-user folder is returned instead, so that callers
// always get a folder they can write to.
//
// Both levels are created when missing; failures to create them are not reported. The result
// has no trailing separator.
QString GetUserLantrexPath();
QString GetCommonLantrexPath();

// The per-user folder's name alone, nothing created: for a reader that finds a missing file as
// good as an empty one.
QString UserLantrexPathName();

// The maker's all-users folder, "Morvantel" under the base GetCommonLantrexPath chooses (the
// programs keep their own all-users data below it); created when missing, no trailing separator.
QString GetCommonDataPath();

// Full file name of the running program.
QString GetModFileName();

// Registry storage: 0 means the machine-wide hive, any other value the current user's.
HKEY GetRegistryRootKey(int storageType);
