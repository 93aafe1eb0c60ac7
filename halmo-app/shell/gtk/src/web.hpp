// The web side of the GTK back end: the one web context every window shares
// (the page scheme, the web view's data folders, the invocation key), and a
// window with its web view, its page bridge and its command channel.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "glib_ref.hpp"
#include "halmo_shell/app.hpp"
#include "origin.hpp"
#include "observer.hpp"

namespace halmo_shell::gtk {

class WebHost {
 public:
  // Registers the page scheme on a new web context. Refuses a local origin
  // that is not of the form "http://<word>.localhost".
  // `observer` (none in the program) must outlive the host.
  static halmo_proto::Result<std::unique_ptr<WebHost>, std::string> create(App& app, Backend& backend,
                                                                           Observer* observer);

  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  App& app() const { return app_; }
  Backend& backend() const { return backend_; }
  Observer* observer() const { return observer_; }
  WebKitWebContext* context() const { return context_.get(); }
  const ViewOrigin& view() const { return view_; }
  // The key every call of the page bridge carries; a call without it is
  // dropped before the permission check.
  const std::string& invoke_key() const { return invoke_key_; }

 private:
  WebHost(App& app, Backend& backend, Observer* observer, ViewOrigin view, std::string invoke_key);
  static void on_page_request(WebKitURISchemeRequest* request, gpointer host);
  void serve(WebKitURISchemeRequest* request);
  // A command call whose raw bytes are the body of a request on the page
  // scheme; refused unless it passes every check a bridge call does.
  void invoke_raw(WebKitURISchemeRequest* request, std::string_view command);

  App& app_;
  Backend& backend_;
  Observer* observer_;
  ViewOrigin view_;
  std::string invoke_key_;
  Ref<WebKitWebContext> context_;
};

class WebWindow {
 public:
  // Called on the main thread once the window is gone; the WebWindow is
  // deleted right after.
  using Closed = std::function<void(WebWindow* window)>;

  // Creates the window with its web view, shows it and loads its page.
  static WebWindow* open(WebHost& host, const WindowConfig& config, Closed closed);

  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Destroys the window, as closing it does.
  void destroy();

 private:
  WebWindow(WebHost& host, const WindowConfig& config, Closed closed);
  ~WebWindow() = default;

  static void on_destroy(GtkWidget* widget, gpointer window);
  static gboolean on_invoke(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer window);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer window);

  void build_window(const WindowConfig& config);
  Ref<WebKitUserContentManager> build_content();
  void invoke(JSCValue* message, WebKitScriptMessageReply* reply);

  WebHost& host_;
  std::string label_;
  Closed closed_;
  GtkWidget* window_ = nullptr;   // owned by GTK until destroyed
  WebKitWebView* view_ = nullptr;  // owned by the window
};

}  // namespace halmo_shell::gtk
