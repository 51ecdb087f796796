#pragma once

// A program a test starts and watches: its own environment on top of the
// test's, standard input from /dev/null, standard output and error together in
// one file (or error in a file of its own). Ended by its pid when the object
// goes.
//
//     ChildProcess program({appDir.File("newsvane")}, {{"HOME", home.Path()}}, log);
//     ASSERT_GT(program.Pid(), 0);
//     EXPECT_EQ(program.Wait(20 * 1000000), 1);

#include <initializer_list>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "OS.h"

class ChildProcess {
public:
	// arguments[0] is looked up on PATH when it holds no slash. Every variable
	// of env replaces the test's own of that name. Standard error goes to
	// errPath when it is given.
	ChildProcess(const std::vector<std::string>& arguments,
		const std::map<std::string, std::string>& env, const std::string& outPath = "/dev/null",
		const std::string& errPath = "");
	~ChildProcess();

	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

	// -1 when it could not be started or has been reaped.
	pid_t Pid() const { return fPid; }
	// False once it has ended (it is reaped then).
	bool Running();
	// The exit status (128 + the signal when a signal ended it) once it has
	// ended within timeout; -1 when it has not.
	int Wait(bigtime_t timeout);
	// SIGTERM, then SIGKILL after two seconds.
	void Stop();

private:
	void _Reaped(int status);

	pid_t fPid = -1;
	int fExit = -1;
};

// The first of the tools that is not on PATH; empty when all are.
std::string MissingTool(std::initializer_list<const char*> tools);
