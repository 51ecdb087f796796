/*
 * Ties one XvfbServer to a gtest run: SetUp starts it, runs the optional preparation and then
 * exports DISPLAY; TearDown deletes it, which ends its processes. Tests reach it through the
 * caller's pointer, which must outlive the run.
 */
#include "XvfbEnvironment.h"

#include <utility>

namespace {

class XvfbEnvironment : public ::testing::Environment {
public:
	XvfbEnvironment(XvfbServer** server, int options, XvfbPrepare prepare)
		: fServer(server), fOptions(options), fPrepare(std::move(prepare))
	{
	}

	void SetUp() override
	{
		*fServer = new XvfbServer;
		ASSERT_TRUE((*fServer)->Start(fOptions)) << (*fServer)->Error();
		if (fPrepare) {
			fPrepare(**fServer);
			if (::testing::Test::HasFatalFailure())
				return;
		}
		(*fServer)->Export();
	}

	void TearDown() override
	{
		delete *fServer;
		*fServer = nullptr;
	}

private:
	XvfbServer** fServer;
	int fOptions;
	XvfbPrepare fPrepare;
};

}  // namespace

::testing::Environment* add_xvfb_environment(XvfbServer** server, int options, XvfbPrepare prepare)
{
	// gtest takes ownership of the environment and deletes it, so callers must not.
	return ::testing::AddGlobalTestEnvironment(
		new XvfbEnvironment(server, options, std::move(prepare)));
}
