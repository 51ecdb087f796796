// The monitors of the X screen. A window frame that was saved with another
// monitor layout can lie across two monitors or on one that is gone; the
// program moves it onto one monitor, for which it needs their frames.
//
// RandR 1.5 lists the monitors as the desktop set them up (several outputs
// showing one picture are one monitor); with RandR 1.2 to 1.4 each active
// CRTC is one; without RandR the screen is one monitor.

#include "X11Backend.h"

#include <xcb/randr.h>

#include <cstdlib>

namespace BPrivate {

std::vector<BRect> X11Backend::MonitorFrames()
{
	std::vector<BRect> monitors;
	const xcb_query_extension_reply_t* randr = xcb_get_extension_data(fConnection, &xcb_randr_id);
	if (randr != nullptr && randr->present) {
		xcb_randr_query_version_reply_t* version = xcb_randr_query_version_reply(fConnection,
			xcb_randr_query_version(fConnection, 1, 5), nullptr);
		uint32 major = version != nullptr ? version->major_version : 0;
		uint32 minor = version != nullptr ? version->minor_version : 0;
		free(version);
		if ((major > 1 || (major == 1 && minor >= 5)) && _AddRandrMonitors(&monitors))
			return monitors;
		if ((major > 1 || (major == 1 && minor >= 2)) && _AddRandrCrtcs(&monitors))
			return monitors;
	}
	monitors.push_back(ScreenFrame());
	return monitors;
}

bool X11Backend::_AddRandrMonitors(std::vector<BRect>* monitors)
{
	xcb_randr_get_monitors_reply_t* reply = xcb_randr_get_monitors_reply(fConnection,
		xcb_randr_get_monitors(fConnection, fScreen->root, 1), nullptr);
	if (reply == nullptr)
		return false;
	for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply);
		 it.rem > 0; xcb_randr_monitor_info_next(&it)) {
		const xcb_randr_monitor_info_t* monitor = it.data;
		if (monitor->width == 0 || monitor->height == 0)
			continue;
		BRect frame(monitor->x, monitor->y, monitor->x + monitor->width - 1,
			monitor->y + monitor->height - 1);
		if (monitor->primary)
			monitors->insert(monitors->begin(), frame);
		else
			monitors->push_back(frame);
	}
	free(reply);
	return !monitors->empty();
}

bool X11Backend::_AddRandrCrtcs(std::vector<BRect>* monitors)
{
	xcb_randr_get_screen_resources_current_reply_t* resources =
		xcb_randr_get_screen_resources_current_reply(fConnection,
			xcb_randr_get_screen_resources_current(fConnection, fScreen->root), nullptr);
	if (resources == nullptr)
		return false;
	xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources);
	int count = xcb_randr_get_screen_resources_current_crtcs_length(resources);
	for (int i = 0; i < count; i++) {
		xcb_randr_get_crtc_info_reply_t* crtc = xcb_randr_get_crtc_info_reply(fConnection,
			xcb_randr_get_crtc_info(fConnection, crtcs[i], resources->config_timestamp), nullptr);
		// A CRTC without a mode shows nothing.
		if (crtc != nullptr && crtc->mode != XCB_NONE && crtc->width > 0 && crtc->height > 0) {
			monitors->push_back(
				BRect(crtc->x, crtc->y, crtc->x + crtc->width - 1, crtc->y + crtc->height - 1));
		}
		free(crtc);
	}
	free(resources);
	return !monitors->empty();
}

}  // namespace BPrivate
