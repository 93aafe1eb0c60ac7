// Private to the library, and on its way out: the strict record reader now
// lives in halmo_proto/fields.hpp. These names keep the readers that still
// include this file (dl, pb, relay) building until they include that one.
#pragma once

#include "halmo_proto/fields.hpp"

namespace halmo_proto::record {

using fields::Fields;
using fields::int_list;
using fields::list_value;
using fields::parse_text;
using fields::read;
using fields::text_list;
using fields::Writer;

}  // namespace halmo_proto::record
