#pragma once

#include <string>

#include "ListItem.h"
#include "Path.h"

class BFont;
class BMessage;
class BView;

// One news service, defined by an info file in the services directory of
// three lines: the service name, the address of the page to fetch and the file
// name of the converter script; blanks and a carriage return around each value
// are not part of it (files saved with CR LF line ends work). It is also the row that the Options
// window shows for the service, labelled "* name" when active and "  name" otherwise. The settings
// file keeps only the info file's path and the active marker; the definition is read again from the
// info file at every load.
class NewsService : public BStringItem {
public:
	// Parses infoFile; on success the service takes the active marker.
	NewsService(BPath infoFile, bool active);
	// Restores from a service archive and parses the info file named there.
	explicit NewsService(BMessage* archive);
	~NewsService() override;

	void Update(BView* owner, const BFont* font) override;

	// The platform's const archive stays visible beside this class's own.
	using BStringItem::Archive;

	static BArchivable* Instantiate(BMessage* archive);

	// Reads the info file into the fields and sets the label; a failed parse
	// keeps the fields set so far.
	bool Parse(BPath infoFile);

	// Writes "class", "InfoFile", "IsActive" and the list item's own fields;
	// B_ERROR for a service that never parsed.
	virtual status_t Archive(BMessage* into, bool deep = true);

	// The converter script's file name relative to the services directory,
	// exactly as the info file gives it. Kept as text: a BPath would turn it
	// into an absolute path against the current directory. The script runs as
	// services directory + "/" + ScriptFile.
	std::string ScriptFile;
	// Full path of the service info file.
	BPath InfoFile;
	// The service's identity; also names its download file.
	std::string ServiceName;
	std::string HttpAddress;
	// The info file was parsed completely.
	bool isInit;
	bool IsActive;

private:
	void _SetLabel();
};
