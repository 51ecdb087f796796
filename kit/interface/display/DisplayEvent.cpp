// A backend's event as the message its window handles. The backends call
// deliver_display_event and know nothing of BWindow beyond the pointer; the
// window's thread takes the messages from its queue (Window.cpp's
// DispatchMessage), in the order the display produced them.
//
// The pointer becomes the logical pixel it is over, at the window's scale,
// so that views and the program see logical units only. Configured and
// Exposed stay in device pixels: the window needs them so for its pixels.
// A new scale comes as a configure of its own, with the float "scale" and
// no frame.

#include "DisplayBackend.h"

#include "AppDefs.h"
#include "DeviceGeometry.h"
#include "Message.h"
#include "Window.h"
#include "WindowPrivate.h"

namespace BPrivate {

namespace {

uint32 mouse_code(DisplayEventType type)
{
	switch (type) {
		case DisplayEventType::MouseDown:
			return B_MOUSE_DOWN;
		case DisplayEventType::MouseUp:
			return B_MOUSE_UP;
		case DisplayEventType::MouseMoved:
			return B_MOUSE_MOVED;
		case DisplayEventType::MouseWheel:
			return B_MOUSE_WHEEL_CHANGED;
		default:
			return kMsgPointerExited;
	}
}

BPoint logical_point(BPoint device, float scale)
{
	return BPoint(logical_pixel(device.x, scale), logical_pixel(device.y, scale));
}

void add_mouse_fields(const DisplayEvent& event, float scale, BMessage* message)
{
	BPoint where = logical_point(event.where, scale);
	message->what = mouse_code(event.type);
	message->AddInt64("when", event.when);
	message->AddPoint("where", where);
	// The window routes by this; "where" becomes the target view's own.
	message->AddPoint("be:window_where", where);
	message->AddPoint("screen_where", logical_point(event.screenWhere, scale));
	message->AddInt32("buttons", int32(event.buttons));
	message->AddInt32("modifiers", int32(event.modifiers));
	if (event.type == DisplayEventType::MouseDown)
		message->AddInt32("clicks", event.clicks);
	if (event.type == DisplayEventType::MouseExited)
		message->AddBool("be:exited", true);
	if (event.type == DisplayEventType::MouseWheel) {
		message->AddFloat("be:wheel_delta_x", event.wheelX);
		message->AddFloat("be:wheel_delta_y", event.wheelY);
	}
}

void add_key_fields(const DisplayEvent& event, BMessage* message)
{
	message->what = event.type == DisplayEventType::KeyDown ? B_KEY_DOWN : B_KEY_UP;
	message->AddInt64("when", event.when);
	message->AddString("bytes", event.bytes.c_str());
	for (char byte : event.bytes)
		message->AddInt8("byte", int8(byte));
	message->AddInt32("key", event.key);
	message->AddInt32("raw_char", event.rawChar);
	message->AddInt32("modifiers", int32(event.modifiers));
}

}  // namespace

void deliver_display_event(BWindow* window, const DisplayEvent& event)
{
	BMessage message;
	switch (event.type) {
		case DisplayEventType::MouseDown:
		case DisplayEventType::MouseUp:
		case DisplayEventType::MouseMoved:
		case DisplayEventType::MouseExited:
		case DisplayEventType::MouseWheel:
			add_mouse_fields(event, window->_Scale(), &message);
			break;
		case DisplayEventType::KeyDown:
		case DisplayEventType::KeyUp:
			add_key_fields(event, &message);
			break;
		case DisplayEventType::Configured:
			message.what = kMsgConfigured;
			message.AddInt32("x", event.x);
			message.AddInt32("y", event.y);
			message.AddInt32("width", event.width);
			message.AddInt32("height", event.height);
			break;
		case DisplayEventType::Exposed:
			message.what = kMsgExposed;
			message.AddRect("rect",
				BRect(event.x, event.y, event.x + event.width - 1, event.y + event.height - 1));
			break;
		case DisplayEventType::ScaleChanged:
			// A configure that tells the scale alone: the frame stays.
			message.what = kMsgConfigured;
			message.AddFloat("scale", event.scale);
			break;
		case DisplayEventType::CloseRequested:
			message.what = B_QUIT_REQUESTED;
			break;
		case DisplayEventType::Activated:
		case DisplayEventType::Deactivated:
			message.what = B_WINDOW_ACTIVATED;
			message.AddBool("active", event.type == DisplayEventType::Activated);
			break;
	}
	window->PostMessage(&message);
}

}  // namespace BPrivate
