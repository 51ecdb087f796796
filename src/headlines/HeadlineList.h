#pragma once

#include <memory>
#include <vector>

class TickerItem;

// The headlines the ticker shows, in the order of the headline file. The
// window's list and every on-screen entry that shows an item each hold a
// reference, so an item that a reload takes out of the list stays alive until
// the last entry showing it has left the window, and is freed then.
typedef std::vector<std::shared_ptr<TickerItem>> HeadlineList;
