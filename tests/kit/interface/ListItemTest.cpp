/*
 * Checks that a string list item keeps its text, outline level and state flags, both when they are
 * set directly and when they travel through a BMessage archive. The archive tests rebuild items in
 * three ways: instantiate_object, the constructor taking a message, and BStringItem::Instantiate.
 * The "class" field decides whether the last accepts an archive, while a missing "_label" only
 * leaves the text empty.
 */
#include "ListItem.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "Message.h"

namespace {

// Archives itself the way a program's own item does: its own "class" first,
// then the string item's fields.
class DerivedItem : public BStringItem {
public:
	DerivedItem() : BStringItem("derived") {}

	status_t Archive(BMessage* archive, bool deep) const override
	{
		// Added before the base call so that this name is the one FindString returns; the test
		// expects the base to add no second one.
		archive->AddString("class", "DerivedItem");
		return BStringItem::Archive(archive, deep);
	}
};

}  // namespace

TEST(StringItem, TextAndFlags)
{
	BStringItem item("first", 2, false);
	EXPECT_STREQ(item.Text(), "first");
	EXPECT_EQ(item.OutlineLevel(), 2u);
	EXPECT_FALSE(item.IsExpanded());
	EXPECT_FALSE(item.IsSelected());
	EXPECT_TRUE(item.IsEnabled());

	item.SetText("* Second");
	EXPECT_STREQ(item.Text(), "* Second");
	item.SetText(nullptr);
	EXPECT_STREQ(item.Text(), "");
	// The cast picks the text constructor, since a bare nullptr would fit the one taking a
	// BMessage pointer as well.
	EXPECT_STREQ(BStringItem(static_cast<const char*>(nullptr)).Text(), "");

	item.Select();
	item.SetEnabled(false);
	item.SetExpanded(true);
	EXPECT_TRUE(item.IsSelected());
	EXPECT_FALSE(item.IsEnabled());
	EXPECT_TRUE(item.IsExpanded());
	item.Deselect();
	EXPECT_FALSE(item.IsSelected());

	// Without a display to measure with, Update keeps the sizes it was given.
	item.SetWidth(120);
	item.SetHeight(14);
	item.Update(nullptr, nullptr);
	// Nothing is checked after drawing without an owner: the call only has to return.
	item.DrawItem(nullptr, BRect(0, 0, 10, 10));
	EXPECT_FLOAT_EQ(item.Width(), 120);
	EXPECT_FLOAT_EQ(item.Height(), 14);
}

TEST(StringItem, ArchiveRoundTrip)
{
	// Selected, disabled and collapsed are each the opposite of what the plain item below restores
	// to, so a flag lost on the way shows.
	BStringItem item("  BBC ~ World", 1, false);
	item.Select();
	item.SetEnabled(false);
	BMessage archive;
	ASSERT_EQ(item.Archive(&archive), B_OK);
	EXPECT_STREQ(archive.FindString("class"), "BStringItem");
	EXPECT_STREQ(archive.FindString("_label"), "  BBC ~ World");

	std::unique_ptr<BArchivable> object(instantiate_object(&archive));
	auto* copy = dynamic_cast<BStringItem*>(object.get());
	ASSERT_NE(copy, nullptr);
	EXPECT_STREQ(copy->Text(), "  BBC ~ World");
	EXPECT_TRUE(copy->IsSelected());
	EXPECT_FALSE(copy->IsEnabled());
	EXPECT_FALSE(copy->IsExpanded());
	EXPECT_EQ(copy->OutlineLevel(), 1u);

	BMessage plain;
	ASSERT_EQ(BStringItem("x").Archive(&plain), B_OK);
	BStringItem restored(&plain);
	EXPECT_STREQ(restored.Text(), "x");
	EXPECT_FALSE(restored.IsSelected());
	EXPECT_TRUE(restored.IsEnabled());
	EXPECT_TRUE(restored.IsExpanded());
}

TEST(StringItem, DerivedArchiveKeepsItsOwnClassFirstAndOnly)
{
	DerivedItem item;
	BMessage archive;
	ASSERT_EQ(item.Archive(&archive, true), B_OK);
	type_code type;
	int32 count = 0;
	ASSERT_EQ(archive.GetInfo("class", &type, &count), B_OK);
	EXPECT_EQ(count, 1);
	EXPECT_STREQ(archive.FindString("class"), "DerivedItem");
	EXPECT_STREQ(archive.FindString("_label"), "derived");
	// Refused although the label is there, because the archive names the derived class.
	EXPECT_EQ(BStringItem::Instantiate(&archive), nullptr);
}

TEST(StringItem, ArchiveOfAnotherClassOrWithoutLabel)
{
	BMessage other;
	other.AddString("class", "TickerItem");
	other.AddString("_label", "x");
	EXPECT_EQ(BStringItem::Instantiate(&other), nullptr);

	BMessage unlabelled;
	unlabelled.AddString("class", "BStringItem");
	std::unique_ptr<BArchivable> object(BStringItem::Instantiate(&unlabelled));
	ASSERT_NE(object, nullptr);
	EXPECT_STREQ(static_cast<BStringItem*>(object.get())->Text(), "");
}
