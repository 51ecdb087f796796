/*
 * Drives NList from both sides of its archive format: hand-built messages go into SetTo and
 * Instantiate, and lists filled with Numbered items go through Archive and back. Outcomes are read
 * from the surviving values, joined by commas, and from the text captured on the two output
 * streams. Rebuilding an item looks its class up by name, so Numbered has to be registered before
 * the first test runs. Tests that fill a list free its items themselves before the list goes away.
 */
#include "settings/NList.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Message.h"
#include "text/NString.h"
#include "SettingsTestSupport.h"

namespace {

// A small archivable item: its archive holds "class" and "Value"; a value of
// -1 refuses to archive itself.
class Numbered : public BArchivable {
public:
	explicit Numbered(int32 value) : fValue(value) {}
	explicit Numbered(BMessage* archive) : BArchivable(archive), fValue(archive->FindInt32("Value"))
	{
	}

	// Refuses before the first Add call, so a negative item leaves the target message untouched.
	status_t Archive(BMessage* into, bool deep = true) const override
	{
		if (fValue < 0)
			return B_ERROR;
		into->AddString("class", "Numbered");
		into->AddInt32("Value", fValue);
		return BArchivable::Archive(into, deep);
	}

	static BArchivable* Instantiate(BMessage* archive)
	{
		if (!validate_instantiation(archive, "Numbered"))
			return nullptr;
		return new Numbered(archive);
	}

	int32 Value() const { return fValue; }

private:
	int32 fValue;
};

// Initialised at namespace scope, which runs the registration before the tests; instantiation by
// the name "Numbered" depends on it.
const bool sRegistered = register_instantiation_func("Numbered", &Numbered::Instantiate);

// The status of Archive is dropped, so a negative value yields an empty message instead of an
// error.
BMessage NumberedArchive(int32 value)
{
	BMessage archive;
	Numbered(value).Archive(&archive);
	return archive;
}

// Every item must be a non-null Numbered, as the cast from the untyped pointer checks nothing.
// Items 5 and 6 give "5,6", an empty list gives "".
std::string Values(const NList& list)
{
	std::string values;
	for (int32 i = 0; i < list.CountItems(); i++) {
		if (i > 0)
			values += ",";
		values += std::to_string(static_cast<Numbered*>(list.ItemAt(i))->Value());
	}
	return values;
}

// Emptying comes last because the loop still needs the pointers; without it the list would keep
// pointers to deleted items.
void DeleteItems(NList& list)
{
	for (int32 i = 0; i < list.CountItems(); i++)
		delete static_cast<BArchivable*>(list.ItemAt(i));
	list.MakeEmpty();
}

// A list message: "NumItems" = count, then "Item<i>" for every slot that
// holds an archive; a slot of value -2 is left out, one of -3 holds an archive
// that no class accepts.
BMessage ListMessage(int32 count, std::initializer_list<int32> slots)
{
	BMessage message;
	// The count is independent of the slots, so a test can announce more or fewer items than the
	// message holds.
	message.AddInt32("NumItems", count);
	int i = 0;
	for (int32 value : slots) {
		NString name("Item");
		// Advances the index before a slot can be skipped, so {10, -2, 12} yields Item0 and Item2
		// with a gap at Item1.
		name += i++;
		if (value == -2)
			continue;
		BMessage item = value == -3 ? BMessage('none') : NumberedArchive(value);
		if (value == -3)
			item.AddString("class", "NoSuchClass");
		message.AddMessage(name.c_str(), &item);
	}
	return message;
}

}  // namespace

TEST(NList, SetToRebuildsTheAnnouncedItems)
{
	ASSERT_TRUE(sRegistered);
	// The expected values are what the list holds after SetTo, also when it returns false: loading
	// stops at the first bad index, so {10, -2, 12} keeps 10 and never reaches 12. A negative
	// count succeeds with no items, even though Item0 is present.
	struct Case {
		const char* what;
		BMessage message;
		bool result;
		const char* values;
		const char* errors;
	} cases[] = {
		{"empty", ListMessage(0, {}), true, "", ""},
		{"negative count", ListMessage(-5, {7}), true, "", ""},
		{"three", ListMessage(3, {10, 11, 12}), true, "10,11,12", ""},
		{"more items than announced", ListMessage(1, {10, 11}), true, "10", ""},
		{"gap at 1", ListMessage(3, {10, -2, 12}), false, "10",
			"NList::SetTo: could not find item #1\n"},
		{"unbuildable 1", ListMessage(3, {10, -3, 12}), false, "10",
			"NList::SetTo: could not instantiate item #1\n"},
		{"no count", BMessage(), false, "", "NList::SetTo: could not find num items\n"},
	};
	for (Case& c : cases) {
		NList list;
		bool result = false;
		Captured captured = CaptureOutput([&] { result = list.SetTo(&c.message); });
		EXPECT_EQ(result, c.result) << c.what;
		EXPECT_EQ(Values(list), c.values) << c.what;
		EXPECT_EQ(captured.err, c.errors) << c.what;
		DeleteItems(list);
	}

	// "class" is not needed, and the traces name each item.
	BMessage two = ListMessage(2, {1, 2});
	NList list;
	Captured captured = CaptureOutput([&] { EXPECT_TRUE(list.SetTo(&two)); });
	EXPECT_EQ(captured.out, "itemname Item0\nfound message \ninst\nadding\nadded\n"
							"itemname Item1\nfound message \ninst\nadding\nadded\n");
	DeleteItems(list);
}

TEST(NList, ArchiveAndInstantiateRoundTrip)
{
	NList list;
	list.AddItem(new Numbered(5));
	list.AddItem(new Numbered(6));
	BMessage archive;
	Captured captured = CaptureOutput([&] { EXPECT_EQ(list.Archive(&archive, true), B_OK); });
	EXPECT_EQ(captured.out, "archiving item \narchiving item \n");

	const char* names[] = {"class", "NumItems", "Item0", "Item1"};
	// Exactly four names, and reading them by index below pins their order as well: the class, the
	// count, then the items in list order.
	ASSERT_EQ(archive.CountNames(B_ANY_TYPE), 4);
	for (int32 i = 0; i < 4; i++) {
		const char* name = nullptr;
		type_code type = 0;
		ASSERT_EQ(archive.GetInfo(B_ANY_TYPE, i, &name, &type), B_OK);
		EXPECT_STREQ(name, names[i]);
	}
	EXPECT_STREQ(archive.FindString("class"), "NList");
	EXPECT_EQ(archive.FindInt32("NumItems"), 2);

	std::unique_ptr<BArchivable> object;
	CaptureOutput([&] { object.reset(instantiate_object(&archive)); });
	NList* copy = dynamic_cast<NList*>(object.get());
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(Values(*copy), "5,6");
	DeleteItems(*copy);
	DeleteItems(list);
}

TEST(NList, ArchiveOfAnEmptyListHoldsOnlyClassAndCount)
{
	NList list;
	BMessage archive;
	EXPECT_EQ(list.Archive(&archive, true), B_OK);
	EXPECT_EQ(archive.CountNames(B_ANY_TYPE), 2);
	EXPECT_STREQ(archive.FindString("class"), "NList");
	// Tells a stored zero from a missing field, since FindInt32 returns 0 for both.
	EXPECT_TRUE(archive.HasInt32("NumItems"));
	EXPECT_EQ(archive.FindInt32("NumItems"), 0);
}

TEST(NList, ArchiveStopsAtTheFirstBadItem)
{
	struct Case {
		const char* what;
		// Goes in between two good items, so the failure falls on index 1 with one item before it
		// and one after.
		void* second;
		const char* errors;
	} cases[] = {
		{"no item", nullptr, "NList::Archive: could not find item #1\n"},
		{"refuses", new Numbered(-1), "NList::Archive: could not archiv item #1\n"},
	};
	for (const Case& c : cases) {
		NList list;
		list.AddItem(new Numbered(1));
		list.AddItem(c.second);
		list.AddItem(new Numbered(3));
		BMessage archive;
		Captured captured =
			CaptureOutput([&] { EXPECT_EQ(list.Archive(&archive, true), B_ERROR); });
		EXPECT_EQ(captured.err, c.errors) << c.what;
		// What was added before the failure stays.
		EXPECT_EQ(archive.FindInt32("NumItems"), 3) << c.what;
		EXPECT_TRUE(archive.HasMessage("Item0")) << c.what;
		EXPECT_FALSE(archive.HasMessage("Item1")) << c.what;
		EXPECT_FALSE(archive.HasMessage("Item2")) << c.what;
		// One case holds a null item, which delete accepts. The list ends with this pass of the
		// loop, so it need not be emptied.
		for (int32 i = 0; i < list.CountItems(); i++)
			delete static_cast<BArchivable*>(list.ItemAt(i));
	}
}

TEST(NList, InstantiateWantsAnNListArchive)
{
	// The content is a valid one-item list; just the class name is wrong, so the refusal can come
	// from nothing else.
	BMessage other = ListMessage(1, {4});
	other.AddString("class", "Numbered");
	Captured captured = CaptureOutput([&] { EXPECT_EQ(NList::Instantiate(&other), nullptr); });
	EXPECT_EQ(captured.err, "NList::Instantiate: could not validate instantiation\n");

	// An NList archive whose items cannot all be rebuilt still gives a list
	// with the items before the failure.
	BMessage broken = ListMessage(2, {4, -3});
	broken.AddString("class", "NList");
	std::unique_ptr<BArchivable> object;
	captured = CaptureOutput([&] { object.reset(NList::Instantiate(&broken)); });
	// SetTo reports the item first, then the constructor reports the failed message; Instantiate
	// returns the object all the same.
	EXPECT_EQ(captured.err, "NList::SetTo: could not instantiate item #1\nNList::NList(BMessage): "
							"could not parse message\n");
	NList* list = dynamic_cast<NList*>(object.get());
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(Values(*list), "4");
	DeleteItems(*list);
}
