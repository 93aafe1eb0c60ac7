/*
 * Registers nine push records under their qualified names, each with the generic handler: the
 * record's parse reads the text and its to_json writes it back, and text that parse refuses gives
 * nothing.
 */
#include "halmo_proto/push.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace push = halmo_proto::push;

// Each registrar runs during static initialization, so its entry exists before main. A repeated
// name keeps the first entry, because registry() adds entries with map emplace.
const halmo_wire::Registrar kQuiet{"push::Quiet", handler<push::Quiet>()};
const halmo_wire::Registrar kPushPrefs{"push::PushPrefs", handler<push::PushPrefs>()};
const halmo_wire::Registrar kPushSub{"push::PushSub", handler<push::PushSub>()};
const halmo_wire::Registrar kVapidKey{"push::VapidKey", handler<push::VapidKey>()};
const halmo_wire::Registrar kPushPayload{"push::PushPayload", handler<push::PushPayload>()};
const halmo_wire::Registrar kNotification{"push::Notification", handler<push::Notification>()};
const halmo_wire::Registrar kNotificationList{"push::NotificationList", handler<push::NotificationList>()};
const halmo_wire::Registrar kNotificationsRead{"push::NotificationsRead", handler<push::NotificationsRead>()};
const halmo_wire::Registrar kNotificationsDelete{"push::NotificationsDelete", handler<push::NotificationsDelete>()};

}  // namespace
