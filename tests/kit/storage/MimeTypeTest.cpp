/*
 * Checks which strings BMimeType takes as a type and what an object built from a refused one
 * reports. Each table row goes through the static check and the constructor, so the two have to
 * agree.
 */
#include "MimeType.h"

#include <gtest/gtest.h>
#include <string>

TEST(MimeType, Validity)
{
	struct {
		std::string type;
		bool valid;
	} cases[] = {
		{"text/html", true},
		{"application/x-vnd.Newsvane", true},
		{"text", true},
		{"image/svg+xml", true},
		{"", false},
		{"/html", false},
		{"text/", false},
		{"text/html/extra", false},
		{"text/ht ml", false},
		{"text/html;charset=utf-8", false},
		{"text/\"html\"", false},
		{"text/h\xc3\xa4", false},
		{"text/" + std::string(B_MIME_TYPE_LENGTH, 'a'), false},
	};
	for (const auto& testCase : cases) {
		EXPECT_EQ(BMimeType::IsValid(testCase.type.c_str()), testCase.valid) << testCase.type;
		BMimeType type(testCase.type.c_str());
		EXPECT_EQ(type.InitCheck(), testCase.valid ? B_OK : B_BAD_VALUE) << testCase.type;
		if (testCase.valid)
			EXPECT_EQ(std::string(type.Type()), testCase.type);
		else
			EXPECT_EQ(type.Type(), nullptr);
	}
	EXPECT_FALSE(BMimeType::IsValid(nullptr));
}

TEST(MimeType, UninitialisedTypeHasNoPreferredApp)
{
	char signature[B_MIME_TYPE_LENGTH];
	// Without a type the object reports B_NO_INIT, while one built from a refused string still
	// reports B_BAD_VALUE. The last object is valid, so its B_BAD_VALUE comes from the null
	// buffer.
	EXPECT_EQ(BMimeType().GetPreferredApp(signature), B_NO_INIT);
	EXPECT_EQ(BMimeType("bad type").GetPreferredApp(signature), B_BAD_VALUE);
	EXPECT_EQ(BMimeType("text/html").GetPreferredApp(nullptr), B_BAD_VALUE);
}
