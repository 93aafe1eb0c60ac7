// The message shown when switching a camera's privacy mode fails. The
// privacy-mode messages themselves are the protocol library's
// (halmo_proto/privacy.hpp).
#pragma once

#include <string>
#include <string_view>

namespace halmo_client::privacy {

// A fixed sentence for the codes a camera or the server gives for a refused
// switch; for any other code the server's message exactly as received when
// it holds anything but white space, else a generic sentence.
std::string error_text(std::string_view code, std::string_view message);

}  // namespace halmo_client::privacy
