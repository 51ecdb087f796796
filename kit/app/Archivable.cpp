/*
 * Rebuilds objects from messages in two steps: the archive's "class" string is looked up in a
 * process-wide map, and the function found there makes the object. Registration and lookup take
 * the same mutex, so they may come from different threads. The function itself runs after the
 * mutex is released, so it may register or look up classes in turn.
 */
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
	// Only a null message fails, so an override can call this first and stop before it writes any
	// field.
	return into != nullptr ? B_OK : B_BAD_VALUE;
}

bool register_instantiation_func(const char* className, instantiation_func function)
{
	if (className == nullptr || className[0] == '\0' || function == nullptr)
		return false;
	InstantiationRegistry& registry = Registry();
	std::lock_guard<std::mutex> guard(registry.lock);
	// Registering a name again replaces its earlier function; the map keeps its own copy of the
	// name.
	registry.functions[className] = function;
	return true;
}

instantiation_func find_instantiation_func(const char* className)
{
	if (className == nullptr)
		return nullptr;
	InstantiationRegistry& registry = Registry();
	std::lock_guard<std::mutex> guard(registry.lock);
	auto found = registry.functions.find(className);
	return found != registry.functions.end() ? found->second : nullptr;
}

bool validate_instantiation(BMessage* from, const char* className)
{
	if (from == nullptr || className == nullptr)
		return false;
	const char* name = nullptr;
	return from->FindString("class", 0, &name) == B_OK && strcmp(name, className) == 0;
}

BArchivable* instantiate_object(BMessage* from)
{
	if (from == nullptr)
		return nullptr;
	const char* className = nullptr;
	if (from->FindString("class", 0, &className) != B_OK)
		return nullptr;
	instantiation_func function = find_instantiation_func(className);
	if (function == nullptr)
		return nullptr;
	return function(from);
}
