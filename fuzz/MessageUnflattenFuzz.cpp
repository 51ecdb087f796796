// Feeds arbitrary bytes to both forms of BMessage::Unflatten. Whatever is
// accepted must be a sound message: every field readable, and flattening it
// again must give bytes that read back. Both forms must agree.

#include <cstddef>
#include <cstdint>
#include <string>

#include "DataIO.h"
#include "Message.h"

namespace {

void Check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

void Walk(const BMessage& message)
{
	const char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		Check(count > 0);
		for (int32 index = 0; index < count; index++) {
			const void* data = nullptr;
			ssize_t size = -1;
			Check(message.FindData(name, type, index, &data, &size) == B_OK);
			Check(size >= 0);
			if (type == B_MESSAGE_TYPE) {
				BMessage sub;
				Check(message.FindMessage(name, index, &sub) == B_OK);
			} else if (type == B_STRING_TYPE)
				Check(message.FindString(name, index) != nullptr);
			else if (type == B_BOOL_TYPE)
				(void)message.FindBool(name, index);
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message;
	bool accepted = message.Unflatten(reinterpret_cast<const char*>(data), ssize_t(size)) == B_OK;

	BMemoryIO io(data, size);
	BMessage fromStream;
	bool streamAccepted = fromStream.Unflatten(&io) == B_OK;
	Check(accepted == streamAccepted);
	if (!accepted) {
		Check(message.IsEmpty());
		return 0;
	}

	Walk(message);
	ssize_t flatSize = message.FlattenedSize();
	Check(flatSize > 0 && size_t(flatSize) <= size);
	std::string again(size_t(flatSize), '\0');
	Check(message.Flatten(again.data(), flatSize) == B_OK);
	BMessage twice;
	Check(twice.Unflatten(again.data(), flatSize) == B_OK);
	Check(twice.what == message.what
		  && twice.CountNames(B_ANY_TYPE) == message.CountNames(B_ANY_TYPE));
	return 0;
}
