#pragma once

// The standard output and error go to /dev/null while one lives: the
// program's parts trace every request and every file, which would drown a
// benchmark's table and cost it the terminal's time.

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

class Silence {
public:
	Silence()
	{
		std::cout.flush();
		std::cerr.flush();
		fflush(stdout);
		fOut = dup(1);
		fErr = dup(2);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		close(null);
	}
	~Silence()
	{
		std::cout.flush();
		std::cerr.flush();
		fflush(stdout);
		dup2(fOut, 1);
		dup2(fErr, 2);
		close(fOut);
		close(fErr);
	}
	Silence(const Silence&) = delete;
	Silence& operator=(const Silence&) = delete;

private:
	int fOut;
	int fErr;
};
