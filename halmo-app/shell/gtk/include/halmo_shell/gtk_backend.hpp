// The desktop back end: GTK 3 windows, each showing its page in a WebKitGTK
// web view. Only this back end includes GTK or WebKit headers; the rest of
// the program sees a `Backend`.
//
// The page files come from the web view's own URI scheme: the web view
// cannot serve an "http" address itself, so the local origin
// "http://<word>.localhost" appears in it as "<word>://localhost", and every
// request of that origin is handed, in the local origin's form, to the
// context's page server, which answers on the task pool. The page bridge
// (`window.__HALMO__`) is injected into each window's top document before
// the page's own scripts, never into a frame inside it, and carries command
// calls over a script message channel.
#pragma once

#include <memory>

#include "halmo_shell/app.hpp"

namespace halmo_shell {

// The program's back end.
std::unique_ptr<Backend> gtk_backend();

}  // namespace halmo_shell
