#pragma once

#include "SupportDefs.h"

// The application-level message codes that the subsystems exchange. The first
// two characters name the sending side: 'NV' the application level, 'SW' the
// Options window, 'HF' the fetcher.
enum : uint32 {
	kMsgHeadlinesChanged = 'NVch',  // fetcher -> application: reload the headlines
	kMsgSelect = 'NVse',            // ticker view -> window -> application, "Link"
	kMsgOpenOptions = 'NVvo',       // "Settings..." -> application
	kMsgSetupQuit = 'SWqt',         // Options window -> application after "Apply"
	kMsgStartAnimation = 'NVsa',    // application -> ticker window, once
	kMsgFetchPages = 'HFfp',        // application -> fetcher
};
