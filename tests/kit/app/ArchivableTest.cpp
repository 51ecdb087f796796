/*
 * Checks that an object written into a message can be rebuilt from the class name stored there.
 * Gadget registers a factory, and the tests take it through archiving, flattening, unflattening
 * and instantiate_object. Further archives have an absent, unknown, refused or wrongly typed
 * class, which must give null and no object.
 */
#include "Archivable.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "Message.h"

namespace {

class Gadget : public BArchivable {
public:
	explicit Gadget(const std::string& label) : fLabel(label) {}

	explicit Gadget(BMessage* archive)
		: BArchivable(archive),
		  fLabel(archive->FindString("label") != nullptr ? archive->FindString("label") : "")
	{
	}

	status_t Archive(BMessage* into, bool deep = true) const override
	{
		// Each step runs only if the one before succeeded, so the caller gets the first error.
		status_t status = BArchivable::Archive(into, deep);
		if (status == B_OK)
			status = into->AddString("class", "Gadget");
		if (status == B_OK)
			status = into->AddString("label", fLabel.c_str());
		return status;
	}

	static BArchivable* Instantiate(BMessage* archive)
	{
		// Also turns away a null archive, which the constructor would dereference.
		if (!validate_instantiation(archive, "Gadget"))
			return nullptr;
		return new Gadget(archive);
	}

	const std::string& Label() const { return fLabel; }

private:
	std::string fLabel;
};

// Registered from a static initialiser, as classes in other files do.
const bool sGadgetRegistered = register_instantiation_func("Gadget", &Gadget::Instantiate);

// A factory that is found but gives nothing, to set a refusal apart from an unknown name.
BArchivable* Refuse(BMessage*)
{
	return nullptr;
}

}  // namespace

TEST(Archivable, InstantiateObjectRebuildsARegisteredClass)
{
	ASSERT_TRUE(sGadgetRegistered);
	Gadget original("headline");
	BMessage archive;
	ASSERT_EQ(original.Archive(&archive), B_OK);
	EXPECT_TRUE(validate_instantiation(&archive, "Gadget"));
	// A prefix of the stored name is not enough; the whole name must match.
	EXPECT_FALSE(validate_instantiation(&archive, "Gadge"));
	EXPECT_FALSE(validate_instantiation(&archive, "NewsvaneSettings"));
	EXPECT_EQ(find_instantiation_func("Gadget"), &Gadget::Instantiate);

	// Through a flattened copy, as from a settings file.
	ssize_t size = archive.FlattenedSize();
	// Flatten writes into the caller's buffer, so the size has to be asked for first.
	std::string bytes(size_t(size), '\0');
	ASSERT_EQ(archive.Flatten(bytes.data(), size), B_OK);
	BMessage read;
	ASSERT_EQ(read.Unflatten(bytes.data(), size), B_OK);

	// The caller owns the rebuilt object, hence the unique_ptr.
	std::unique_ptr<BArchivable> object(instantiate_object(&read));
	auto* gadget = dynamic_cast<Gadget*>(object.get());
	ASSERT_NE(gadget, nullptr);
	EXPECT_EQ(gadget->Label(), "headline");
}

TEST(Archivable, ArchivesNoClassAcceptsGiveNull)
{
	ASSERT_TRUE(register_instantiation_func("Refusing", &Refuse));
	BMessage noClass;
	noClass.AddString("label", "x");
	BMessage unknown;
	unknown.AddString("class", "NoSuchClass");
	BMessage refused;
	refused.AddString("class", "Refusing");
	// Has a "class" entry, but as an integer, so finding the name alone must not count as a match.
	BMessage wrongType;
	wrongType.AddInt32("class", 5);

	// The cast gives every element the same type, which deducing the initializer list requires.
	for (BMessage* archive : {&noClass, &unknown, &refused, &wrongType, (BMessage*)nullptr})
		EXPECT_EQ(instantiate_object(archive), nullptr);
	EXPECT_FALSE(validate_instantiation(nullptr, "Gadget"));
	EXPECT_FALSE(validate_instantiation(&noClass, "Gadget"));
	EXPECT_EQ(find_instantiation_func("NoSuchClass"), nullptr);
	EXPECT_EQ(find_instantiation_func(nullptr), nullptr);
	EXPECT_FALSE(register_instantiation_func(nullptr, &Refuse));
	EXPECT_FALSE(register_instantiation_func("", &Refuse));
	EXPECT_FALSE(register_instantiation_func("Null", nullptr));
}

TEST(Archivable, TheFirstClassValueDecides)
{
	// A derived class writes its own name first; a base class's name behind it
	// does not change which Instantiate runs.
	BMessage archive;
	archive.AddString("class", "Gadget");
	archive.AddString("class", "BArchivable");
	archive.AddString("label", "first wins");
	EXPECT_TRUE(validate_instantiation(&archive, "Gadget"));
	EXPECT_FALSE(validate_instantiation(&archive, "BArchivable"));
	std::unique_ptr<BArchivable> object(instantiate_object(&archive));
	ASSERT_NE(dynamic_cast<Gadget*>(object.get()), nullptr);

	// Only value 0 is replaced, so both "class" values now name the base.
	archive.ReplaceString("class", 0, "BArchivable");
	EXPECT_EQ(instantiate_object(&archive), nullptr) << "the base registers nothing";
}
