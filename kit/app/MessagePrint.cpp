/*
 * Writes a message as indented text, starting each value on a new line. PrintMessage walks the
 * fields by index, fetches the raw bytes of each value and hands them to PrintValue, which picks a
 * format by type code. A sub-message is unflattened there and goes back through PrintMessage one
 * level deeper, so the two functions call each other.
 */
#include "Message.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "MessagePrivate.h"

// PrintToStream: a message, its fields and their values as text on standard
// output, for looking at a message while debugging.

namespace {

// A code whose four bytes are all printable is shown as text, high byte first: 0x41424344 gives
// 'ABCD', while 1 gives 0x1.
void PrintCode(uint32 code)
{
	char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), '\0'};
	bool printable = true;
	for (int i = 0; i < 4; i++)
		printable = printable && isprint(static_cast<unsigned char>(text[i]));
	if (printable)
		printf("'%s'", text);
	else
		printf("0x%" PRIx32, code);
}

void PrintMessage(const BMessage& message, int indent);

// Sub-messages are printed in full: their nesting was bounded when they were
// stored.
void PrintValue(type_code type, const char* data, size_t size, int indent)
{
	std::string value(data, size);
	switch (type) {
		case B_STRING_TYPE:
			// The size counts the stored terminating zero, which is not shown: "hi" is reported as
			// 3 bytes.
			printf("string(\"%s\", %zu bytes)", value.c_str(), value.size());
			break;
		case B_INT8_TYPE:
			printf("int8(%d)", int(BPrivate::FromBytes<int8>(value.data())));
			break;
		case B_INT16_TYPE:
			printf("int16(%d)", int(BPrivate::FromBytes<int16>(value.data())));
			break;
		case B_INT32_TYPE:
			printf("int32(%" PRId32 ")", BPrivate::FromBytes<int32>(value.data()));
			break;
		case B_INT64_TYPE:
			printf("int64(%" PRId64 ")", BPrivate::FromBytes<int64>(value.data()));
			break;
		case B_BOOL_TYPE:
			printf("bool(%s)", BPrivate::FromBytes<bool>(value.data()) ? "true" : "false");
			break;
		case B_FLOAT_TYPE:
			printf("float(%.4f)", BPrivate::FromBytes<float>(value.data()));
			break;
		case B_DOUBLE_TYPE:
			printf("double(%.8f)", BPrivate::FromBytes<double>(value.data()));
			break;
		case B_POINT_TYPE: {
			BPoint point = BPrivate::FromBytes<BPoint>(value.data());
			printf("BPoint(x:%.1f, y:%.1f)", point.x, point.y);
			break;
		}
		case B_RECT_TYPE: {
			BRect rect = BPrivate::FromBytes<BRect>(value.data());
			printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)", rect.left, rect.top, rect.right,
				rect.bottom);
			break;
		}
		case B_POINTER_TYPE:
			printf("pointer(%p)", BPrivate::FromBytes<void*>(value.data()));
			break;
		case B_MESSAGE_TYPE: {
			BMessage message;
			if (message.Unflatten(data, ssize_t(size)) == B_OK)
				PrintMessage(message, indent + 1);
			else
				printf("message(%zu bytes)", size);
			break;
		}
		default:
			PrintCode(type);
			printf("(%zu bytes)", size);
			break;
	}
}

void PrintMessage(const BMessage& message, int indent)
{
	printf("BMessage(");
	PrintCode(message.what);
	printf(") {\n");
	const char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		for (int32 index = 0; index < count; index++) {
			// Padding an empty string to a width makes the indent: fields of the outer message
			// start after 8 spaces, those of a sub-message after 16, and its closing brace after
			// 8.
			printf("%*s", (indent + 1) * 8, "");
			if (count == 1)
				printf("%s = ", name);
			else
				printf("%s[%" PRId32 "] = ", name, index);
			const void* data = nullptr;
			ssize_t size = 0;
			message.FindData(name, type, index, &data, &size);
			PrintValue(type, static_cast<const char*>(data), size_t(size), indent);
			printf("\n");
		}
	}
	printf("%*s}", indent * 8, "");
}

}  // namespace

void BMessage::PrintToStream() const
{
	PrintMessage(*this, 0);
	printf("\n");
	// Flushed so that the text is out at once even when standard output is buffered, as with a
	// pipe.
	fflush(stdout);
}
