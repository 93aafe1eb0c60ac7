#include "halmo_client/nhatky.hpp"

namespace halmo_client::nhatky {

// ---- Reading the journal.

// ---- Writing to it.

}  // namespace halmo_client::nhatky
