/*
 * Takes the record of a fetch to disk and back. A FetchStatus is filled through Add, written into
 * a temporary directory and read into a second object, which is compared with the first. Reading
 * is also tried with no file, a foreign file and unknown lines. The last test works in memory: it
 * changes the list in several ways and checks that look-ups keep up.
 */
#include "fetch/FetchStatus.h"

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"

TEST(FetchStatus, EveryFieldReadsBackAsItWas)
{
	FetchStatus status;
	ServiceFetchStatus* plain = status.Add("World News");
	plain->address = "https://news.example/rss?a=1&b=2";
	plain->fetched = 1727776800;
	plain->httpStatus = 304;
	// Above 4294967295: a count cut to 32 bits on the way would read back as 705032704.
	plain->bytes = 5000000000ULL;
	plain->headlines = 42;
	// Names come from files: tabs, line breaks and backslashes must neither
	// split a record nor change on the way back.
	ServiceFetchStatus* odd = status.Add("Tab\there\\x41 \\ line\nbreak");
	odd->address = "http://a.example/\t\r\n";
	odd->error = "HtmlFetcher::SaveURL: http status 404 from http://a.example/\\";
	status.converted = 1727776900;
	status.converterError = "HtmlFetcher::ExecScripts: converters did not end within 120 seconds";
	// Adding a name already listed hands back its record, so the list stays at two.
	EXPECT_EQ(status.Add("World News"), plain);

	TempDir dir;
	std::string error;
	ASSERT_TRUE(status.Write(dir.Path(), &error)) << error;
	EXPECT_FALSE(FileExists(dir.File(FetchStatus::kTemporaryName)));
	std::string text = ReadFile(dir.File(FetchStatus::kFileName));
	EXPECT_EQ(text.substr(0, text.find('\n')), "newsvane fetch status 1");
	// One header line, one for each of the two services and one for the converter run. A raw line
	// break from the odd name or address would push the count past 4.
	EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);

	FetchStatus read;
	ASSERT_TRUE(read.Read(dir.Path(), &error)) << error;
	ASSERT_EQ(read.services.size(), 2u);
	for (size_t i = 0; i < 2; i++) {
		const ServiceFetchStatus& a = status.services[i];
		const ServiceFetchStatus& b = read.services[i];
		EXPECT_EQ(a.name, b.name);
		EXPECT_EQ(a.address, b.address);
		EXPECT_EQ(a.fetched, b.fetched);
		EXPECT_EQ(a.httpStatus, b.httpStatus);
		EXPECT_EQ(a.bytes, b.bytes);
		EXPECT_EQ(a.headlines, b.headlines);
		EXPECT_EQ(a.error, b.error);
	}
	EXPECT_EQ(read.converted, status.converted);
	EXPECT_EQ(read.converterError, status.converterError);
	// Its headlines were never set: the initial -1 must come back as such, distinct from a count
	// of 0.
	EXPECT_EQ(read.Find("Tab\there\\x41 \\ line\nbreak")->headlines, -1);
	EXPECT_EQ(read.Find("nobody"), nullptr);
}

TEST(FetchStatus, FilesThatAreNoStatus)
{
	TempDir dir;
	FetchStatus status;
	std::string error;
	EXPECT_FALSE(status.Read(dir.Path(), &error));
	EXPECT_NE(error.find("cannot read " + dir.File(FetchStatus::kFileName)), std::string::npos)
		<< error;
	WriteFile(dir.File(FetchStatus::kFileName), "Name\nhttp://x.example/\nrss.pl\n");
	EXPECT_FALSE(status.Read(dir.Path(), &error));
	EXPECT_NE(error.find("not a fetch status file"), std::string::npos) << error;
	// Lines of a later version, or cut short, are passed over.
	WriteFile(dir.File(FetchStatus::kFileName),
		"newsvane fetch status 1\nservice\tA\thttp://a/\t1\t200\t10\t3\t\nsomething\tnew\n"
		"service\tcut");
	// Only the first service line has all its fields, the error after the last tab being empty.
	// The unknown keyword and the record that stops after its name do not fail the read.
	ASSERT_TRUE(status.Read(dir.Path(), &error)) << error;
	ASSERT_EQ(status.services.size(), 1u);
	EXPECT_EQ(status.services[0].headlines, 3);
	// A directory that cannot be written keeps no temporary behind.
	std::string locked = dir.File("locked");
	mkdir(locked.c_str(), 0555);
	// The superuser can write despite mode 0555, so the refusal is checked only where the mode
	// binds this process.
	if (access(locked.c_str(), W_OK) != 0) {
		EXPECT_FALSE(status.Write(locked, &error));
		EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
	}
}

// The look-up by name follows the list however it changed: records added
// through Add or appended directly, a list read anew, a name given twice.
TEST(FetchStatus, LookUpsFollowTheList)
{
	FetchStatus status;
	status.Add("a")->headlines = 1;
	ASSERT_NE(status.Find("a"), nullptr);
	status.services.push_back(ServiceFetchStatus());
	status.services.back().name = "b";
	status.services.back().headlines = 2;
	ServiceFetchStatus twice;
	twice.name = "a";
	twice.headlines = 3;
	status.services.push_back(twice);
	ASSERT_NE(status.Find("b"), nullptr);
	EXPECT_EQ(status.Find("b")->headlines, 2);
	// Two records are named a, with 1 and 3 headlines: the earlier one wins.
	EXPECT_EQ(status.Find("a")->headlines, 1);
	EXPECT_EQ(status.Add("b"), status.Find("b"));

	std::string error;
	ASSERT_TRUE(
		status.Parse("newsvane fetch status 1\nservice\tc\thttp://c/\t0\t200\t10\t4\t\n", &error))
		<< error;
	// Parse replaces the list instead of adding to it, so earlier names are no longer found.
	EXPECT_EQ(status.Find("a"), nullptr);
	ASSERT_NE(status.Find("c"), nullptr);
	EXPECT_EQ(status.Find("c")->headlines, 4);

	// Thousands of services, each found where it is.
	for (int i = 0; i < 5000; i++)
		status.Add("service " + std::to_string(i))->headlines = i;
	for (int i = 0; i < 5000; i += 999)
		EXPECT_EQ(status.Find("service " + std::to_string(i))->headlines, i);
}
