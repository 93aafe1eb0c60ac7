// The local origin as the web view addresses it. WebKitGTK hands only its
// own URI schemes to the program, so the origin "http://<word>.localhost"
// is shown to the web view as the scheme "<word>" with the host "localhost":
// "http://halmo.localhost/boot.js" is "halmo://localhost/boot.js" there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halmo_shell::gtk {

// The web view's form of a local origin "http://<word>.localhost": its
// scheme ("<word>") and its origin ("<word>://localhost"). Nothing for an
// origin of another form.
struct ViewOrigin {
  std::string scheme;
  std::string origin;
};
std::optional<ViewOrigin> view_origin(std::string_view local_origin);

// The address the web view opens for a page path of the configuration
// ("index.html"): the view origin, "/" and the path.
std::string view_url(const ViewOrigin& view, std::string_view page_path);

// Whether a web view address belongs to the local origin: the view origin
// followed by nothing, "/", "?" or "#".
bool is_local(const ViewOrigin& view, std::string_view url);

// A web view address of the local origin in the local origin's own form
// (what the page server is given); nothing for an address of another host
// or port under the same scheme.
std::optional<std::string> local_url(const ViewOrigin& view, std::string_view local_origin, std::string_view url);

}  // namespace halmo_shell::gtk
