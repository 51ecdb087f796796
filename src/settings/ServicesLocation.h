#pragma once

#include <string>

// Where the services directory is. The program keeps its shipped services in
// "Services" beside its own file, and in a build tree or an install the user
// may write (under ~/.local) that directory is also where the downloads,
// "Convert.sh", "headlines.txt" and "foo.out" go. An install the user cannot
// write (under /usr/local, a distribution package) would make every download
// fail there: the services directory is then the user's own
// $XDG_DATA_HOME/newsvane/Services (else ~/.local/share/newsvane/Services),
// which starts with copies of the shipped files.
//
// Every part that reads or writes the services directory takes its path from
// NewsvaneSettings::ServicesDirectory(), which asks ResolveServicesDirectory
// once per application directory, so that all of them agree for the whole run.

// appPath joined with "Services"; empty when appPath is.
std::string ProgramServicesDirectory(const std::string& appPath);

// The user's own services directory; empty when the user has no home.
std::string UserServicesDirectory();

// The program's own services directory unless the user cannot write it (or,
// while it does not exist, cannot make it) or it is not safe to work in
// (IsSafeServicesDirectory: a group-writable install); then the user's.
// Empty when appPath is. Creates nothing.
std::string ResolveServicesDirectory(const std::string& appPath);

// Whether the fetch cycle may run converters and write files in the
// directory: it must belong to this user and be writable by nobody else.
// Whoever else may write there could plant a service whose converter the
// cycle would run, or a link under the name of a file it writes. A directory
// writable by its group passes only when that group is the user's own
// private group (named after the user, with no other members), which is
// what a umask of 002 gives on systems with a group per user. False, with
// why in words for the user, otherwise.
bool IsSafeServicesDirectory(const std::string& directory, std::string* why);

// Makes the services directory with any missing parents and, when it is not
// the program's own, copies into it each shipped file of the program's
// directory that it has never been given: a later version's new files are
// added, while a file the user changed, or a shipped one the user deleted,
// stays as the user left it. False when the directory cannot be made.
bool PrepareServicesDirectory(const std::string& directory, const std::string& appPath);

// Whether name is one of the files the program itself keeps in the services
// directory (the fetcher's working files, the downloads and their
// temporaries, the instance lock, the record of the shipped copies), none of
// which may be taken for a converter or seeded.
bool IsProgramFileName(const std::string& name);

// The program's own files in the services directory. Each service's
// converter output is kept as its name followed by kServiceHeadlinesSuffix
// (written first under that name followed by ".new"), so that a service
// whose converter fails keeps the headlines of its last good run.
extern const char* const kServiceHeadlinesSuffix;
extern const char* const kInstanceLockFileName;
extern const char* const kRaiseRequestFileName;
extern const char* const kShippedRecordFileName;
