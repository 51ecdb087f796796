/*
 * Checks that compressed bodies unpack whatever their wrapping, and that empty, damaged or
 * oversized ones are refused with a message. Inflate delivers the text and CheckCompressed only a
 * verdict, both under a limit on the unpacked size. Compressed makes the input from zlib's window
 * bits: 15 + 16 for gzip, 15 for a zlib stream, -15 for bare deflate.
 */
#include "net/Gzip.h"

#include <string>

#include <gtest/gtest.h>

#include "TestHttpServer.h"

namespace {

const std::string kFeed = "<rss><channel><title>Packed</title><item><title>One</title>"
						  "</item></channel></rss>\n";

}  // namespace

TEST(Gzip, EveryFormatAServerSendsUnpacks)
{
	const struct {
		const char* name;
		std::string packed;
	} cases[] = {
		{"gzip", Compressed(kFeed)},
		{"zlib stream (deflate)", Compressed(kFeed, 15)},
		{"bare deflate stream (deflate as many servers send it)", Compressed(kFeed, -15)},
		{"two gzip members", Compressed(kFeed) + Compressed("second\n")},
		{"garbage after the end", Compressed(kFeed) + "\r\n"},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.name);
		std::string out;
		std::string error;
		ASSERT_TRUE(Inflate(entry.packed, 1 << 20, &out, &error)) << error;
		// Only the start is compared, because the row with two members unpacks to more; its full
		// text is checked below.
		EXPECT_EQ(out.substr(0, kFeed.size()), kFeed);
	}
	std::string out;
	std::string error;
	ASSERT_TRUE(Inflate(Compressed(kFeed) + Compressed("second\n"), 1 << 20, &out, &error));
	EXPECT_EQ(out, kFeed + "second\n");
}

TEST(Gzip, WhatCannotBeUnpackedIsRefused)
{
	// 4 MB of one letter pack into less than 64 KB, so the limit has to apply to what comes out.
	const std::string bomb = Compressed(std::string(4 * 1024 * 1024, 'a'));
	ASSERT_LT(bomb.size(), 64u * 1024);
	const std::string packed = Compressed(kFeed);
	const struct {
		const char* name;
		std::string data;
		// An empty text here means that any message will do.
		std::string error;
	} cases[] = {
		{"empty", "", "the compressed body is empty"},
		{"not compressed", kFeed, ""},
		{"cut short", packed.substr(0, packed.size() / 2), "the compressed body is cut short"},
		{"bomb", bomb, "unpacks to more than 1048576 bytes"},
	};
	for (const auto& entry : cases) {
		SCOPED_TRACE(entry.name);
		std::string out;
		std::string error;
		EXPECT_FALSE(Inflate(entry.data, 1 << 20, &out, &error));
		EXPECT_FALSE(error.empty());
		if (!entry.error.empty()) {
			EXPECT_EQ(error, entry.error);
		}
		EXPECT_LE(out.size(), 1u << 20);
	}
}

TEST(Gzip, CheckUnpacksUpToTheLimitAndNoFurther)
{
	// The limit is the most a whole body may unpack to, every format alike.
	const size_t limit = 300 * 1000;
	const std::string text(limit, 'n');
	for (int windowBits : {15 + 16, 15, -15}) {
		SCOPED_TRACE(windowBits);
		std::string error;
		std::string packed = Compressed(text, windowBits);
		EXPECT_TRUE(CheckCompressed(packed.data(), packed.size(), limit, &error)) << error;
		// One byte more, 300001, must tip the verdict.
		packed = Compressed(text + "n", windowBits);
		EXPECT_FALSE(CheckCompressed(packed.data(), packed.size(), limit, &error));
		EXPECT_EQ(error, "the compressed body unpacks to more than 300000 bytes");
	}
}
