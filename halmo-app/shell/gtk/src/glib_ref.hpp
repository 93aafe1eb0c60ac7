// Owning handles for the GLib, WebKit and JavaScriptCore objects the back
// end keeps, so that every reference taken is given back on every path.
#pragma once

#include <glib-object.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace halmo_shell::gtk {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

// Takes a new reference to `object`.
template <typename T>
Ref<T> share(T* object) {
  return Ref<T>(static_cast<T*>(g_object_ref(object)));
}

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesRef = std::unique_ptr<GBytes, BytesUnref>;

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using ReplyRef = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

struct StrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};

// A text GLib allocated, copied out and freed.
inline std::string take_text(char* text) {
  const std::unique_ptr<char, GFree> owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace halmo_shell::gtk
