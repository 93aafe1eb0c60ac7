/*
 * Registers the dlclip argument, chunk, place and error records through the shared
 * halmo_wire::handler template. kPlace repeats the api file's name without a clash, because each
 * sits in its own anonymous namespace.
 */
#include "halmo_client/dlclip.hpp"
#include "registry.hpp"

namespace {

using halmo_wire::handler;

namespace dlclip = halmo_client::dlclip;

const halmo_wire::Registrar kBeginArgs{"dlclip::BeginArgs", handler<dlclip::BeginArgs>()};
const halmo_wire::Registrar kChunkB64{"dlclip::ChunkB64", handler<dlclip::ChunkB64>()};
const halmo_wire::Registrar kFinishArgs{"dlclip::FinishArgs", handler<dlclip::FinishArgs>()};
const halmo_wire::Registrar kPhotoArgs{"dlclip::PhotoArgs", handler<dlclip::PhotoArgs>()};
const halmo_wire::Registrar kPlace{"dlclip::Place", handler<dlclip::Place>()};
const halmo_wire::Registrar kSaveError{"dlclip::SaveError", handler<dlclip::SaveError>()};

}  // namespace
