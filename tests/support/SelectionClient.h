#pragma once

// Another X program that shares the clipboard and the primary selection with
// the one under test: it holds a selection and answers for it, or asks the
// holder for its text, over a connection of its own.
//
//     SelectionClient other;
//     ASSERT_TRUE(other.Open(server.Display()));
//     other.Offer("CLIPBOARD", "http://proxy:8080");    // answers from now on
//     std::string text, type;
//     other.Request("PRIMARY", "UTF8_STRING", &text, &type);

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct xcb_connection_t;

class SelectionClient {
public:
	SelectionClient() = default;
	~SelectionClient();

	SelectionClient(const SelectionClient&) = delete;
	SelectionClient& operator=(const SelectionClient&) = delete;

	bool Open(const std::string& display);

	// Takes the selection ("CLIPBOARD", "PRIMARY") with these bytes, offered
	// as the targets given ("UTF8_STRING", "STRING"), and answers every
	// request for it until another program takes it.
	bool Offer(const std::string& selection, const std::string& bytes,
		const std::vector<std::string>& targets = {"UTF8_STRING"});
	// Whether the selection was taken away since Offer.
	bool Lost();

	// Asks the holder of the selection for target; its answer's bytes (for
	// TARGETS the atoms' names, one per line) and type name. False when the
	// holder refused or did not answer within five seconds.
	bool Request(const std::string& selection, const std::string& target, std::string* bytes,
		std::string* type);

private:
	uint32_t _Atom(const std::string& name);
	std::string _Name(uint32_t atom);
	void _Run();
	void _Answer(const void* request);

	xcb_connection_t* fConnection = nullptr;
	uint32_t fWindow = 0;
	std::thread fThread;
	std::atomic<bool> fStop{false};

	std::mutex fLock;
	std::condition_variable fChanged;
	uint32_t fOffered = 0;
	std::string fBytes;
	std::vector<uint32_t> fTargets;
	bool fLost = false;
	bool fNotified = false;
	uint32_t fNotifiedProperty = 0;
};
