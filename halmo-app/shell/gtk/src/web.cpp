#include "web.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "halmo_proto/base64.hpp"
#include "halmo_proto/crypto.hpp"
#include "halmo_proto/text.hpp"
#include "page_scripts.hpp"

namespace halmo_shell::gtk {

namespace {

constexpr const char* kInvokeChannel = "halmo";
constexpr const char* kLabelKey = "halmo-label";

// The raw road: a chunk of a clip download posted as the request body, on
// the page's own scheme, so its bytes are never turned into text.
constexpr std::string_view kRawCommand = "dl_chunk";
constexpr std::string_view kRawPathPrefix = "/__invoke/";
constexpr const char* kRawKeyHeader = "x-halmo-key";
constexpr std::array<const char*, 2> kRawHeaders{"x-dl-id", "x-dl-off"};
// The largest chunk body read; the page sends 256 KiB, the measure 1 MiB.
constexpr std::size_t kMaxRawBody = 16 * 1048576;

// 128 bits from the system's random source, as lower-case hexadecimal;
// nothing when the source fails.
std::optional<std::string> random_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (!halmo_proto::crypto::random_bytes(bytes)) return std::nullopt;
  return halmo_proto::text::hex(halmo_proto::crypto::view(bytes));
}

std::string replaced(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
    out.append(text.substr(from, at - from));
    out.append(value);
    from = at + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

// ---- Page requests ----

// Hands the body to GLib without copying it: the page program is large.
BytesRef bytes_of(std::string body) {
  auto* owned = new std::string(std::move(body));
  return BytesRef(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer text) { delete static_cast<std::string*>(text); }, owned));
}

// The content type without its parameters, as WebKit takes it apart from
// the headers.
std::string media_type(std::string_view content_type) {
  const auto end = content_type.find(';');
  std::string_view type = content_type.substr(0, end);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return std::string(type);
}

void finish_page(WebKitURISchemeRequest* request, PageResponse response) {
  const BytesRef bytes = bytes_of(std::move(response.body));
  const Ref<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const Ref<WebKitURISchemeResponse> answer(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(answer.get(), response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (halmo_proto::text::ascii_iequals(name, "Content-Type")) {
      webkit_uri_scheme_response_set_content_type(answer.get(), media_type(value).c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

// Finishes a page request with a plain answer of the shell's own.
void finish_text(WebKitURISchemeRequest* request, std::uint16_t status, std::string body) {
  PageResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  response.headers.emplace_back("Cache-Control", "no-store");
  response.body = std::move(body);
  finish_page(request, std::move(response));
}

// The request body, read whole; nothing when the stream fails or holds more
// than `limit` bytes.
std::optional<Bytes> read_body(GInputStream* stream, std::size_t limit) {
  Bytes bytes;
  if (stream == nullptr) return bytes;
  constexpr std::size_t kStep = 262144;
  for (;;) {
    const std::size_t at = bytes.size();
    // One byte past the limit tells a body that is too large.
    const std::size_t want = std::min(kStep, limit + 1 - at);
    bytes.resize(at + want);
    gsize got = 0;
    GError* error = nullptr;
    if (!g_input_stream_read_all(stream, bytes.data() + at, want, &got, nullptr, &error)) {
      g_clear_error(&error);
      return std::nullopt;
    }
    bytes.resize(at + got);
    if (bytes.size() > limit) return std::nullopt;
    if (got < want) return bytes;
  }
}

// The text every call is answered with: "1" and the reply's JSON, or "0"
// and the error's.
std::string answer_text(bool resolved, const std::string& json) {
  std::string text(resolved ? "1" : "0");
  text.append(json);
  return text;
}

// A raw call's request, held until its answer; finished with an error, on
// the main thread, when the call is dropped unanswered.
class PendingRequest {
 public:
  PendingRequest(Backend& backend, WebKitURISchemeRequest* request) : backend_(backend), request_(share(request)) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  ~PendingRequest() {
    if (!request_) return;
    auto held = std::make_shared<Ref<WebKitURISchemeRequest>>(std::move(request_));
    backend_.post([held] { finish_text(held->get(), 500, std::string()); });
  }

  // Main thread only: the answer as the message channel gives it.
  void answer(bool resolved, const std::string& json) {
    if (!request_) return;
    finish_text(request_.get(), 200, answer_text(resolved, json));
    request_.reset();
  }

 private:
  Backend& backend_;
  Ref<WebKitURISchemeRequest> request_;
};

// ---- Command calls ----

// One call as the page bridge sends it.
struct Message {
  std::string key;
  std::string command;
  std::variant<std::string, Bytes> args;  // JSON text, or raw bytes
  Headers headers;
  std::size_t header_count = 0;
};

// The whole text, NUL characters included: a command name is compared
// byte for byte, so none may be cut short.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
  const Ref<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  const BytesRef text(jsc_value_to_string_as_bytes(value.get()));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(text.get(), &size));
  return data == nullptr ? std::string() : std::string(data, size);
}

std::optional<Message> read_message(JSCValue* value) {
  if (!jsc_value_is_object(value)) return std::nullopt;
  Message message;
  auto key = string_property(value, "key");
  auto command = string_property(value, "command");
  if (!key || !command) return std::nullopt;
  message.key = std::move(*key);
  message.command = std::move(*command);

  // Raw bytes travel as Base64: the channel hands typed arrays over as
  // plain objects.
  if (auto text = string_property(value, "args")) {
    message.args = std::move(*text);
  } else if (auto base64 = string_property(value, "bytes")) {
    auto bytes = halmo_proto::base64::decode(*base64);
    if (!bytes) return std::nullopt;
    message.args = Bytes(bytes->begin(), bytes->end());
  } else {
    return std::nullopt;
  }

  const Ref<JSCValue> headers(jsc_value_object_get_property(value, "headers"));
  if (jsc_value_is_object(headers.get())) {
    const std::unique_ptr<gchar*, StrvFree> names(jsc_value_object_enumerate_properties(headers.get()));
    for (gchar** name = names.get(); name != nullptr && *name != nullptr; ++name) {
      if (auto header = string_property(headers.get(), *name)) {
        message.headers.add(*name, std::move(*header));
        ++message.header_count;
      }
    }
  }
  return message;
}

// Where an answer goes: the bridge's pending promise. Released on the main
// thread whichever thread drops the last resolver; a call dropped unanswered
// then settles with an undefined value, which the bridge rejects.
class PendingReply {
 public:
  PendingReply(Backend& backend, JSCValue* message, WebKitScriptMessageReply* reply)
      : backend_(backend),
        context_(share(jsc_value_get_context(message))),
        reply_(webkit_script_message_reply_ref(reply)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  ~PendingReply() {
    auto held = std::make_shared<std::pair<Ref<JSCContext>, ReplyRef>>(std::move(context_), std::move(reply_));
    backend_.post([held] { held->second.reset(); });
  }

  // Main thread only.
  void answer(bool resolved, const std::string& json) {
    const std::string text = answer_text(resolved, json);
    const BytesRef bytes(g_bytes_new(text.data(), text.size()));
    const Ref<JSCValue> value(jsc_value_new_string_from_bytes(context_.get(), bytes.get()));
    webkit_script_message_reply_return_value(reply_.get(), value.get());
  }

 private:
  Backend& backend_;
  Ref<JSCContext> context_;
  ReplyRef reply_;
};

// The resolver of a call: its answer goes to `pending` on the main thread.
template <typename Pending>
Resolver answer_on_main(Backend& backend, Observer* observer, std::shared_ptr<Pending> pending, std::string command) {
  return Resolver([backend = &backend, observer, pending = std::move(pending),
                   command = std::move(command)](bool resolved, std::string json) {
    backend->post([pending, observer, command, resolved, json = std::move(json)] {
      if (observer) observer->answered(command, resolved, json);
      pending->answer(resolved, json);
    });
  });
}

std::string invalid_args(std::string_view command, std::string_view reason) {
  return halmo_shell::invalid_args(command, {}, reason);
}

}  // namespace

void add_script(WebKitUserContentManager* content, const std::string& source, WebKitUserContentInjectedFrames frames) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// ---- WebHost ----

WebHost::WebHost(App& app, Backend& backend, Observer* observer, ViewOrigin view, std::string invoke_key)
    : app_(app), backend_(backend), observer_(observer), view_(std::move(view)), invoke_key_(std::move(invoke_key)) {}

halmo_proto::Result<std::unique_ptr<WebHost>, std::string> WebHost::create(App& app, Backend& backend,
                                                                           Observer* observer) {
  auto view = view_origin(kLocalOrigin);
  if (!view) return halmo_proto::Err("the local origin " + std::string(kLocalOrigin) + " has no web view form");
  // Without an unguessable key any script in the view could invoke commands.
  std::optional<std::string> key = random_key();
  if (!key) return halmo_proto::Err(std::string("the system random source failed"));
  std::unique_ptr<WebHost> host(new WebHost(app, backend, observer, std::move(*view), std::move(*key)));

  // The web view keeps the page's storage in the application's folders.
  const auto data = app.folders().local_data();
  const auto cache = app.folders().cache();
  if (data && cache) {
    const Ref<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data->c_str(), "base-cache-directory", cache->c_str(), nullptr));
    host->context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
  } else {
    host->context_.reset(webkit_web_context_new());
  }
  WebKitWebContext* context = host->context_.get();
  webkit_web_context_register_uri_scheme(context, host->view_.scheme.c_str(), &WebHost::on_page_request, host.get(),
                                         nullptr);
  // The page origin is a secure context that may fetch its own files (the
  // page program is a module script and fetches its WebAssembly).
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, host->view_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, host->view_.scheme.c_str());
  return host;
}

void WebHost::on_page_request(WebKitURISchemeRequest* request, gpointer host) {
  static_cast<WebHost*>(host)->serve(request);
}

void WebHost::serve(WebKitURISchemeRequest* request) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  auto url = local_url(view_, kLocalOrigin, uri);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (url && path != nullptr && std::string_view(path).starts_with(kRawPathPrefix)) {
    invoke_raw(request, std::string_view(path).substr(kRawPathPrefix.size()));
    return;
  }
  const PageServer& pages = app_.context().pages;
  if (!url || !pages) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page at %s", uri.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The server answers on the task pool; WebKit takes the answer on the
  // main thread.
  auto held = std::make_shared<Ref<WebKitURISchemeRequest>>(share(request));
  Backend* backend = &backend_;
  Observer* observer = observer_;
  pages(std::move(*url), [backend, observer, held, uri](PageResponse response) {
    auto answer = std::make_shared<PageResponse>(std::move(response));
    backend->post([observer, held, uri, answer] {
      if (observer) observer->served(answer->status, uri);
      finish_page(held->get(), std::move(*answer));
    });
  });
}

void WebHost::invoke_raw(WebKitURISchemeRequest* request, std::string_view command) {
  // Held to what the message channel asks of a call: the page bridge's key,
  // which only the top document holds, and that document at the local
  // origin in one of our windows.
  const auto refuse = [this, request](RawRefusal why) {
    if (observer_) observer_->refused_raw(why);
    finish_text(request, 403, std::string());
  };
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") return refuse(RawRefusal::Method);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers == nullptr ? nullptr : soup_message_headers_get_one(headers, kRawKeyHeader);
  if (key == nullptr || key != invoke_key_) return refuse(RawRefusal::Key);
  // WebKit hands its own schemes no Origin for a same-origin request; one
  // that names another origin (a frame of other content says "null") is
  // refused even with the key.
  const char* sender = soup_message_headers_get_one(headers, "Origin");
  if (sender != nullptr && sender != view_.origin) return refuse(RawRefusal::Origin);
  WebKitWebView* web_view = webkit_uri_scheme_request_get_web_view(request);
  if (web_view == nullptr) return refuse(RawRefusal::Page);
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(web_view), kLabelKey));
  const char* page = webkit_web_view_get_uri(web_view);
  if (label == nullptr || page == nullptr || !is_local(view_, page)) return refuse(RawRefusal::Page);
  if (command != kRawCommand) return refuse(RawRefusal::Command);

  const Ref<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  auto bytes = read_body(stream.get(), kMaxRawBody);
  if (!bytes) return refuse(RawRefusal::Body);
  Headers forwarded;
  std::size_t header_count = 0;
  for (const char* name : kRawHeaders) {
    if (const char* value = soup_message_headers_get_one(headers, name)) {
      forwarded.add(name, value);
      ++header_count;
    }
  }

  Resolver resolver =
      answer_on_main(backend_, observer_, std::make_shared<PendingRequest>(backend_, request), std::string(command));
  if (observer_) observer_->invoked(CallSeen{command, bytes->size(), header_count, true, true});
  app_.invoke(Invocation{std::string(command), std::move(*bytes), std::move(forwarded), label, label,
                         Origin::local_page(), std::move(resolver)});
}

// ---- WebWindow ----

WebWindow::WebWindow(WebHost& host, const WindowConfig& config, Closed closed)
    : host_(host), label_(config.label), closed_(std::move(closed)) {}

WebWindow* WebWindow::open(WebHost& host, const WindowConfig& config, Closed closed) {
  auto* window = new WebWindow(host, config, std::move(closed));
  window->build_window(config);
  return window;
}

void WebWindow::build_window(const WindowConfig& config) {
  const Ref<WebKitUserContentManager> content = build_content();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host_.context(), "user-content-manager",
                                       content.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  g_object_set_data_full(G_OBJECT(view_), kLabelKey, g_strdup(label_.c_str()), g_free);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebWindow::on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&WebWindow::on_web_process_terminated), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<gint>(config.inner_size.width),
                              static_cast<gint>(config.inner_size.height));
  // The web view's own minimum is the window's minimum inner size.
  if (config.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<gint>(config.min_inner_size->width),
                                static_cast<gint>(config.min_inner_size->height));
  }
  if (config.max_inner_size) {
    GdkGeometry limits{};
    limits.max_width = static_cast<gint>(config.max_inner_size->width);
    limits.max_height = static_cast<gint>(config.max_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MAX_SIZE);
  }
  gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window, config.decorations ? TRUE : FALSE);
  gtk_window_set_deletable(window, config.closable ? TRUE : FALSE);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&WebWindow::on_destroy), this);

  if (Observer* observer = host_.observer()) observer->attach(view_, content.get());
  webkit_web_view_load_uri(view_, view_url(host_.view(), config.url).c_str());
  if (config.visible) gtk_widget_show_all(window_);
}

Ref<WebKitUserContentManager> WebWindow::build_content() {
  Ref<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (host_.app().config().app.with_global_page_api) {
    // The bridge, and with it the invocation key, lives in the top document
    // only. WebKitGTK does not say which frame posted a message, and a call
    // is judged by the top document's address; a frame of other content
    // thus holds no key, and cannot reach the top document's bridge either.
    const std::string bridge = replaced(kBridgeScript, kInvokeKeyPlaceholder, host_.invoke_key());
    add_script(content.get(), replaced(bridge, kLocalOriginPlaceholder, host_.view().origin),
               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    for (const std::string& script : host_.app().context().page_scripts) {
      add_script(content.get(), script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    }
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kInvokeChannel, nullptr);
  g_signal_connect(content.get(), "script-message-with-reply-received::halmo", G_CALLBACK(&WebWindow::on_invoke),
                   this);
  return content;
}

void WebWindow::destroy() { gtk_widget_destroy(window_); }

void WebWindow::on_destroy(GtkWidget*, gpointer window) {
  auto* self = static_cast<WebWindow*>(window);
  // The page's channels answer no more calls from here on.
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(self->view_);
  g_signal_handlers_disconnect_by_data(content, self);
  if (Observer* observer = self->host_.observer()) observer->detach(content);
  g_signal_handlers_disconnect_by_data(self->view_, self);
  Closed closed = std::move(self->closed_);
  closed(self);
  delete self;
}

gboolean WebWindow::on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer window) {
  static_cast<WebWindow*>(window)->invoke(message, reply);
  return TRUE;
}

void WebWindow::invoke(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto message = read_message(value);
  if (!message || message->key != host_.invoke_key()) {
    // Not from the page bridge: no handler sees it and no answer is sent.
    if (Observer* observer = host_.observer()) observer->dropped_without_key();
    return;
  }
  Observer* observer = host_.observer();
  Resolver resolver = answer_on_main(host_.backend(), observer,
                                     std::make_shared<PendingReply>(host_.backend(), value, reply), message->command);

  Body body;
  if (auto* text = std::get_if<std::string>(&message->args)) {
    auto parsed = halmo_proto::json::parse_with_error(*text);
    if (!parsed) {
      resolver.reject_text(invalid_args(message->command, parsed.error()));
      return;
    }
    body = std::move(parsed).value();
  } else {
    body = std::move(std::get<Bytes>(message->args));
  }

  const char* uri = webkit_web_view_get_uri(view_);
  const std::string address = uri == nullptr ? std::string() : std::string(uri);
  Origin origin = is_local(host_.view(), address) ? Origin::local_page() : Origin::remote(address);
  if (observer) {
    const auto* bytes = std::get_if<Bytes>(&body);
    observer->invoked(CallSeen{message->command, bytes ? std::optional(bytes->size()) : std::nullopt,
                               message->header_count, origin.local, false});
  }
  host_.app().invoke(Invocation{std::move(message->command), std::move(body), std::move(message->headers), label_,
                                label_, std::move(origin), std::move(resolver)});
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  Observer* observer = static_cast<WebWindow*>(window)->host_.observer();
  if (event != WEBKIT_LOAD_FINISHED || observer == nullptr) return;
  const char* uri = webkit_web_view_get_uri(view);
  observer->loaded(uri == nullptr ? "" : uri);
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer window) {
  auto* self = static_cast<WebWindow*>(window);
  if (Observer* observer = self->host_.observer()) {
    observer->web_process_ended(self->label_, reason == WEBKIT_WEB_PROCESS_CRASHED);
  }
}

}  // namespace halmo_shell::gtk
