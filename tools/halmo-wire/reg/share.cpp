/*
 * Registers twelve sharing records, from single items and lists to invites, answers and requests,
 * each with the generic handler. The record's parse reads the text and its to_json writes it back,
 * and refused text gives nothing.
 */
#include "halmo_proto/share.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace share = halmo_proto::share;

// Each of these types needs a static parse whose result tests false on refusal and dereferences to
// the record, plus a to_json.
const halmo_wire::Registrar kShareItem{"share::ShareItem", handler<share::ShareItem>()};
const halmo_wire::Registrar kShareList{"share::ShareList", handler<share::ShareList>()};
const halmo_wire::Registrar kShareInvite{"share::ShareInvite", handler<share::ShareInvite>()};
const halmo_wire::Registrar kShareInvites{"share::ShareInvites", handler<share::ShareInvites>()};
const halmo_wire::Registrar kShareOutItem{"share::ShareOutItem", handler<share::ShareOutItem>()};
const halmo_wire::Registrar kShareOut{"share::ShareOut", handler<share::ShareOut>()};
const halmo_wire::Registrar kSharedFrom{"share::SharedFrom", handler<share::SharedFrom>()};
const halmo_wire::Registrar kShareInviteReq{"share::ShareInviteReq", handler<share::ShareInviteReq>()};
const halmo_wire::Registrar kShareLevelReq{"share::ShareLevelReq", handler<share::ShareLevelReq>()};
const halmo_wire::Registrar kShareAnswer{"share::ShareAnswer", handler<share::ShareAnswer>()};
const halmo_wire::Registrar kSharePlaceReq{"share::SharePlaceReq", handler<share::SharePlaceReq>()};
const halmo_wire::Registrar kShareNotifyReq{"share::ShareNotifyReq", handler<share::ShareNotifyReq>()};

}  // namespace
