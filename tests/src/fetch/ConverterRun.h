#pragma once

// What the converter tests share: running the shipped converter (the one
// file the build writes from converter/ into the build tree's
// Services/rss.pl) with the real perl on a download file, building download
// files the way the fetcher stores them, and cutting the output into the
// headline lines the ticker reads, failing on any line it would misread.

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "UTF8.h"

extern char** environ;

namespace converter {

const std::string kConverter = std::string(NEWSVANE_BINARY_DIR) + "/Services/rss.pl";
const std::string kFeeds = std::string(NEWSVANE_TEST_DATA) + "/feeds";
const std::string kFixtures = std::string(NEWSVANE_TEST_DATA) + "/converter";
// Far more than any run needs; reaching it means the converter hangs.
const int kWatchdogMs = 120000;

struct ConverterRun {
	int exitStatus = -1;
	bool hung = false;
	std::string out;
	std::string err;
};

inline std::string Today()
{
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char text[16];
	strftime(text, sizeof text, "%Y-%m-%d", &local);
	return text;
}

// Waits for the child, killing it once the watchdog runs out.
inline int WaitWithWatchdog(pid_t pid, bool* hung)
{
	int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
	if (pidfd >= 0) {
		struct pollfd entry = {pidfd, POLLIN, 0};
		if (poll(&entry, 1, kWatchdogMs) == 0) {
			*hung = true;
			kill(pid, SIGKILL);
		}
		close(pidfd);
	}
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs "perl rss.pl < download > out" the way the converter script does.
inline ConverterRun RunConverter(const TempDir& dir, const std::string& download)
{
	const std::string in = dir.File("Feed-down.html");
	const std::string out = dir.File("headlines.txt");
	const std::string err = dir.File("stderr.txt");
	WriteFile(in, download);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	const char* argv[] = {"perl", kConverter.c_str(), nullptr};
	pid_t pid = -1;
	ConverterRun run;
	int result = posix_spawnp(&pid, "perl", &actions, nullptr, const_cast<char**>(argv), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (result != 0) {
		run.err = "perl could not be started";
		return run;
	}
	run.exitStatus = WaitWithWatchdog(pid, &run.hung);
	run.out = ReadFile(out);
	run.err = ReadFile(err);
	return run;
}

// A download file as the fetcher stores it: status line, headers, body.
inline std::string Response(const std::string& body, const std::string& contentType = "text/xml",
	bool chunked = false, const std::string& extraHeaders = "")
{
	std::string response =
		"HTTP/1.1 200 OK\r\nServer: test\r\nContent-Type: " + contentType + "\r\n" + extraHeaders;
	if (!chunked)
		return response + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
	response += "Transfer-Encoding: chunked\r\n\r\n";
	// Small uneven chunk sizes, so chunks end inside tags, texts and multi-byte
	// characters.
	size_t size = 1;
	for (size_t at = 0; at < body.size(); at += size, size = size * 7 % 97 + 1) {
		std::string piece = body.substr(at, size);
		char length[32];
		snprintf(length, sizeof length, "%zx", piece.size());
		response += std::string(length) + (at == 0 ? ";name=value" : "") + "\r\n" + piece + "\r\n";
	}
	return response + "0\r\nX-Trailer: yes\r\n\r\n";
}

// A control character of any kind in valid UTF-8: C0, DEL, C1, and the line
// and paragraph separators, which break a line of text as well.
inline bool HasControlCharacter(const std::string& text)
{
	for (size_t i = 0; i < text.size(); i++) {
		unsigned char c = text[i];
		unsigned char next = i + 1 < text.size() ? text[i + 1] : 0;
		unsigned char third = i + 2 < text.size() ? text[i + 2] : 0;
		if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)
			|| (c == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)))
			return true;
	}
	return false;
}

// The number of characters of valid UTF-8.
inline size_t CharacterCount(const std::string& text)
{
	size_t count = 0;
	for (unsigned char c : text)
		count += (c & 0xC0) != 0x80;
	return count;
}

inline bool IsDate(const std::string& text)
{
	if (text.size() != 10 || text[4] != '-' || text[7] != '-')
		return false;
	for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
		if (text[i] < '0' || text[i] > '9')
			return false;
	}
	return true;
}

// Cuts the output into lines of four fields, failing on the first line that
// the ticker would misread: every line ends in CR LF, has exactly four
// non-empty fields between single "~", a date of the form 2001-03-10, is valid
// UTF-8, and holds no control character (no other CR or LF, no tab).
inline testing::AssertionResult SplitLines(const std::string& out,
	std::vector<std::vector<std::string>>* lines)
{
	size_t at = 0;
	while (at < out.size()) {
		size_t end = out.find("\r\n", at);
		if (end == std::string::npos)
			return testing::AssertionFailure() << "line not ended by CR LF: " << out.substr(at);
		std::string line = out.substr(at, end - at);
		at = end + 2;
		if (!utf8_is_valid(line.data(), line.size()))
			return testing::AssertionFailure() << "not UTF-8: " << line;
		if (HasControlCharacter(line))
			return testing::AssertionFailure() << "control character in: " << line;
		std::vector<std::string> fields;
		std::stringstream stream(line);
		for (std::string field; std::getline(stream, field, '~');)
			fields.push_back(field);
		if (!line.empty() && line.back() == '~')
			fields.push_back("");
		if (fields.size() != 4)
			return testing::AssertionFailure() << fields.size() << " fields in: " << line;
		for (const std::string& field : fields) {
			if (field.empty())
				return testing::AssertionFailure() << "empty field in: " << line;
		}
		if (!IsDate(fields[1]))
			return testing::AssertionFailure() << "bad date in: " << line;
		lines->push_back(fields);
	}
	return testing::AssertionSuccess();
}

inline std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
	for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
		text.replace(at, from.size(), to);
	return text;
}

inline std::string Repeat(const std::string& piece, size_t count)
{
	std::string text;
	text.reserve(piece.size() * count);
	for (size_t i = 0; i < count; i++)
		text += piece;
	return text;
}

}  // namespace converter
