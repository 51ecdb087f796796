/*
 * Checks that status codes have texts of their own and that errno values map to status codes.
 */
#include "SupportDefs.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

TEST(SupportDefs, EveryStatusHasItsOwnText)
{
	const status_t codes[] = {B_OK, B_ERROR, B_NO_MEMORY, B_BAD_VALUE, B_NAME_NOT_FOUND,
		B_TIMED_OUT, B_BAD_TYPE, B_BAD_INDEX, B_ENTRY_NOT_FOUND, B_FILE_EXISTS, B_LAUNCH_FAILED,
		B_LAUNCH_FAILED_APP_NOT_FOUND, B_BAD_SEM_ID, B_NOT_A_MESSAGE};
	std::set<std::string> texts;
	for (status_t code : codes) {
		const char* text = strerror_status(code);
		ASSERT_NE(text, nullptr);
		EXPECT_NE(std::string(text), "Unknown error") << code;
		texts.insert(text);
	}
	// A set drops duplicates, so the sizes are equal just when no two codes share a text.
	EXPECT_EQ(texts.size(), std::size(codes));
	EXPECT_STREQ(strerror_status(B_OK), "No error");
	EXPECT_STREQ(strerror_status(B_GENERAL_ERROR_BASE + 0x900), "Unknown error");
	// An errno value is accepted as well and gets the system's own text.
	EXPECT_STREQ(strerror_status(ENOENT), strerror(ENOENT));
}

TEST(SupportDefs, ErrnoValuesMapToStatusCodes)
{
	struct {
		int error;
		status_t status;
	} cases[] = {
		{0, B_OK},
		{ENOENT, B_ENTRY_NOT_FOUND},
		{EEXIST, B_FILE_EXISTS},
		{EACCES, B_PERMISSION_DENIED},
		{ENOTDIR, B_NOT_A_DIRECTORY},
		{EISDIR, B_IS_A_DIRECTORY},
		{ELOOP, B_LINK_LIMIT},
		{ENOMEM, B_NO_MEMORY},
		{EDOM, B_ERROR},
	};
	// EDOM stands for errors without a matching status, which become B_ERROR.
	for (const auto& testCase : cases)
		EXPECT_EQ(status_for_errno(testCase.error), testCase.status) << testCase.error;
	// Errno values are positive, so negative status codes cannot be mistaken for them.
	EXPECT_LT(B_NO_MEMORY, 0);
	EXPECT_LT(B_ENTRY_NOT_FOUND, 0);
}
