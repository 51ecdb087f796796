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
// while it does not exist, cannot make it); then the user's. Empty when
// appPath is. Creates nothing.
std::string ResolveServicesDirectory(const std::string& appPath);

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

// The program's own files in the services directory.
extern const char* const kInstanceLockFileName;
extern const char* const kRaiseRequestFileName;
extern const char* const kShippedRecordFileName;
