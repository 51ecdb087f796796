#pragma once

// Helpers for tests that need real files and a controlled environment.
//
//     TempDir dir;                                  // a fresh, empty directory
//     WriteFile(dir.File("a.service"), "Name\nhttp://x\nconv.pl\n");
//     EXPECT_EQ(ReadFile(dir.File("out.txt")), "expected bytes");
//     ScopedEnv home("HOME", dir.Path().c_str());   // restored at scope end
//
// Every helper aborts the test binary with a message on stderr when the file
// system refuses it: a test that cannot set up its files proves nothing.

#include <optional>
#include <string>

// A directory made with mkdtemp under $TMPDIR (else /tmp), removed with all its
// contents when the object goes. Not copyable.
class TempDir {
public:
	TempDir();
	~TempDir();

	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;

	// The absolute path of the directory, without a trailing slash.
	const std::string& Path() const { return fPath; }
	// Path() joined with name ("sub/file.txt" is fine; nothing is created).
	std::string File(const std::string& name) const;

private:
	std::string fPath;
};

// Writes bytes to path, replacing the file; missing parent directories are
// created.
void WriteFile(const std::string& path, const std::string& bytes);

// The whole file, byte for byte. Aborts when it cannot be read; use FileExists
// first when absence is an expected outcome.
std::string ReadFile(const std::string& path);

// True when path names an existing entry (a dangling symbolic link counts).
bool FileExists(const std::string& path);

// Removes path and, for a directory, everything below it, without following
// links; directories a test made unreadable are opened up first. Silent when
// absent.
void RemoveTree(const std::string& path);

// Sets (value non-nullptr) or unsets (value nullptr) an environment variable for the
// lifetime of the object, then restores the previous value or absence. The
// environment is process-wide: use it only where no other thread of the test
// reads the variable concurrently.
class ScopedEnv {
public:
	ScopedEnv(const char* name, const char* value);
	~ScopedEnv();

	ScopedEnv(const ScopedEnv&) = delete;
	ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
	std::string fName;
	std::optional<std::string> fPrevious;
};
