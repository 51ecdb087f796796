#include "Archivable.h"

#include <map>
#include <cstring>
#include <mutex>
#include <string>

#include "Message.h"

namespace {

struct InstantiationRegistry {
	std::mutex lock;
	std::map<std::string, instantiation_func> functions;
};

// Built on first use, so that classes may register from static initialisers
// in any file, in any order.
InstantiationRegistry& Registry()
{
	static InstantiationRegistry sRegistry;
	return sRegistry;
}

}  // namespace

BArchivable::BArchivable() {}

BArchivable::BArchivable(BMessage* /*from*/) {}

BArchivable::~BArchivable() {}

status_t BArchivable::Archive(BMessage* into, bool /*deep*/) const
{
	return into != NULL ? B_OK : B_BAD_VALUE;
}

BArchivable* BArchivable::Instantiate(BMessage* /*from*/)
{
	return NULL;
}

bool register_instantiation_func(const char* className, instantiation_func function)
{
	if (className == NULL || className[0] == '\0' || function == NULL)
		return false;
	InstantiationRegistry& registry = Registry();
	std::lock_guard<std::mutex> guard(registry.lock);
	registry.functions[className] = function;
	return true;
}

instantiation_func find_instantiation_func(const char* className)
{
	if (className == NULL)
		return NULL;
	InstantiationRegistry& registry = Registry();
	std::lock_guard<std::mutex> guard(registry.lock);
	auto found = registry.functions.find(className);
	return found != registry.functions.end() ? found->second : NULL;
}

bool validate_instantiation(BMessage* from, const char* className)
{
	if (from == NULL || className == NULL)
		return false;
	const char* name = NULL;
	return from->FindString("class", 0, &name) == B_OK && strcmp(name, className) == 0;
}

BArchivable* instantiate_object(BMessage* from)
{
	if (from == NULL)
		return NULL;
	const char* className = NULL;
	if (from->FindString("class", 0, &className) != B_OK)
		return NULL;
	instantiation_func function = find_instantiation_func(className);
	if (function == NULL)
		return NULL;
	return function(from);
}
