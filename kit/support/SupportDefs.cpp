/*
 * Translates between errno values, status codes and readable text by scanning two constant tables.
 * A failed system call's errno goes through status_for_errno to become a status code, which
 * strerror_status can later turn into a message: ENOENT becomes B_ENTRY_NOT_FOUND and then "No
 * such file or directory". The tables are only read, so both functions can run in several threads
 * at once.
 */
#include "SupportDefs.h"

#include <cerrno>
#include <cstring>

namespace {

struct StatusText {
	status_t code;
	const char* text;
};

// A code left out of this table is reported as "Unknown error". Texts are not unique:
// B_UNSUPPORTED and B_UNSUPPORTED_OPERATION share one, so a text does not identify its code.
const StatusText kStatusTexts[] = {
	{B_OK, "No error"},
	{B_ERROR, "General error"},
	{B_NO_MEMORY, "Out of memory"},
	{B_IO_ERROR, "I/O error"},
	{B_PERMISSION_DENIED, "Permission denied"},
	{B_BAD_INDEX, "Index not in range for the data set"},
	{B_BAD_TYPE, "Bad argument type passed to function"},
	{B_BAD_VALUE, "Bad value"},
	{B_MISMATCHED_VALUES, "Mismatched values passed to function"},
	{B_NAME_NOT_FOUND, "Name not found"},
	{B_NAME_IN_USE, "Name in use"},
	{B_TIMED_OUT, "Operation timed out"},
	{B_INTERRUPTED, "Interrupted system call"},
	{B_WOULD_BLOCK, "Operation would block"},
	{B_CANCELED, "Operation canceled"},
	{B_NO_INIT, "Initialization failed"},
	{B_BUSY, "Device/File/Resource busy"},
	{B_NOT_ALLOWED, "Operation not allowed"},
	{B_BAD_DATA, "Bad data"},
	{B_DONT_DO_THAT, "No, don't do that"},
	{B_UNSUPPORTED, "Operation not supported"},

	{B_BAD_SEM_ID, "Bad semaphore ID"},
	{B_NO_MORE_SEMS, "No more semaphores"},
	{B_BAD_THREAD_ID, "Bad thread ID"},
	{B_NO_MORE_THREADS, "No more threads"},
	{B_BAD_THREAD_STATE, "Thread is inappropriate state"},
	{B_BAD_TEAM_ID, "Operation on invalid team"},

	{B_BAD_REPLY, "Bad reply"},
	{B_DUPLICATE_REPLY, "Duplicate reply"},
	{B_MESSAGE_TO_SELF, "Can't send message to self"},
	{B_BAD_HANDLER, "Bad handler"},
	{B_ALREADY_RUNNING, "Already running"},
	{B_LAUNCH_FAILED, "Launch failed"},
	{B_AMBIGUOUS_APP_LAUNCH, "Ambiguous app launch"},
	{B_UNKNOWN_MIME_TYPE, "Unknown MIME type"},
	{B_BAD_SCRIPT_SYNTAX, "Bad script syntax"},
	{B_LAUNCH_FAILED_NO_RESOLVE_LINK, "Could not resolve a link"},
	{B_LAUNCH_FAILED_EXECUTABLE, "File is mistakenly marked as executable"},
	{B_LAUNCH_FAILED_APP_NOT_FOUND, "Application could not be found"},
	{B_LAUNCH_FAILED_APP_IN_TRASH, "Application is in the trash"},
	{B_LAUNCH_FAILED_NO_PREFERRED_APP, "There is no preferred application for this type of file"},
	{B_LAUNCH_FAILED_FILES_APP_NOT_FOUND,
		"This file has a preferred app, but it could not be found"},
	{B_BAD_MIME_SNIFFER_RULE, "Bad sniffer rule"},
	{B_NOT_A_MESSAGE, "Data is not a message"},

	{B_FILE_ERROR, "Bad file descriptor"},
	{B_FILE_NOT_FOUND, "File not found"},
	{B_FILE_EXISTS, "File exists"},
	{B_ENTRY_NOT_FOUND, "No such file or directory"},
	{B_NAME_TOO_LONG, "File or directory name too long"},
	{B_NOT_A_DIRECTORY, "Not a directory"},
	{B_DIRECTORY_NOT_EMPTY, "Directory not empty"},
	{B_DEVICE_FULL, "No space left on device"},
	{B_READ_ONLY_DEVICE, "Read-only file system"},
	{B_IS_A_DIRECTORY, "Is a directory"},
	{B_NO_MORE_FDS, "Too many open files"},
	{B_CROSS_DEVICE_LINK, "Cross-device link"},
	{B_LINK_LIMIT, "Too many symbolic links"},
	{B_BUSTED_PIPE, "Broken pipe"},
	{B_UNSUPPORTED_OPERATION, "Operation not supported"},
	{B_PARTITION_TOO_SMALL, "Partition too small to contain filesystem"},
};

struct ErrnoStatus {
	int error;
	status_t code;
};

// Several errno values may share a status, as EMFILE and ENFILE do with B_NO_MORE_FDS, or ENOSPC
// and EFBIG with B_DEVICE_FULL, so the mapping cannot be reversed. The first matching row wins.
const ErrnoStatus kErrnoStatus[] = {
	{ENOMEM, B_NO_MEMORY},
	{EIO, B_IO_ERROR},
	{EACCES, B_PERMISSION_DENIED},
	{EPERM, B_NOT_ALLOWED},
	{EINVAL, B_BAD_VALUE},
	{ETIMEDOUT, B_TIMED_OUT},
	{EINTR, B_INTERRUPTED},
	{EAGAIN, B_WOULD_BLOCK},
	{ECANCELED, B_CANCELED},
	{EBUSY, B_BUSY},
	{ENOTSUP, B_UNSUPPORTED},
	{EBADF, B_FILE_ERROR},
	{EEXIST, B_FILE_EXISTS},
	{ENOENT, B_ENTRY_NOT_FOUND},
	{ENAMETOOLONG, B_NAME_TOO_LONG},
	{ENOTDIR, B_NOT_A_DIRECTORY},
	{ENOTEMPTY, B_DIRECTORY_NOT_EMPTY},
	{ENOSPC, B_DEVICE_FULL},
	{EROFS, B_READ_ONLY_DEVICE},
	{EISDIR, B_IS_A_DIRECTORY},
	{EMFILE, B_NO_MORE_FDS},
	{ENFILE, B_NO_MORE_FDS},
	{EXDEV, B_CROSS_DEVICE_LINK},
	{ELOOP, B_LINK_LIMIT},
	{EPIPE, B_BUSTED_PIPE},
	{EFBIG, B_DEVICE_FULL},
	{ESRCH, B_BAD_THREAD_ID},
};

}  // namespace

const char* strerror_status(status_t code)
{
	for (const StatusText& entry : kStatusTexts) {
		if (entry.code == code)
			return entry.text;
	}
	// The kit's own codes are zero or negative, so a positive value can only be an errno.
	if (code > 0) {
		// strerror's buffer is shared between threads; a thread-local copy keeps
		// concurrent callers apart.
		thread_local char buffer[128];
		// This relies on the GNU strerror_r, which returns the text and may point to a constant
		// string instead of filling the buffer; hence text is returned, not buffer. A text held in
		// the buffer lasts until this thread's next such call.
		const char* text = strerror_r(code, buffer, sizeof(buffer));
		return text != nullptr ? text : "Unknown error";
	}
	// Reached by zero or negative codes that have no row in the table.
	return "Unknown error";
}

status_t status_for_errno(int error)
{
	if (error == 0)
		return B_OK;
	for (const ErrnoStatus& entry : kErrnoStatus) {
		if (entry.error == error)
			return entry.code;
	}
	// The errno itself is lost here, so a caller who wants its specific text should pass the
	// positive errno to strerror_status instead.
	return B_ERROR;
}
