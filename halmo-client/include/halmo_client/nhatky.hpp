// The house journal: the server's windows merged and paged back, the day view
// and its texts, the export workbook; the forms for the records entered by
// hand and the house profile.
#pragma once

#include "halmo_proto/nhatky.hpp"

namespace halmo_client::nhatky {

// ---- Reading the journal: merging, paging, the day view, the export.

// ---- Writing to it: the harvest and intervention forms, the house profile.

}  // namespace halmo_client::nhatky
