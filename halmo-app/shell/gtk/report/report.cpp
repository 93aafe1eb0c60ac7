#include "halmo_shell/gtk_report.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "glib_ref.hpp"
#include "halmo_proto/words.hpp"
#include "observer.hpp"
#include "report_script.hpp"

namespace halmo_shell::gtk {

namespace {

// The channel the reporter script posts its lines on.
constexpr const char* kChannel = "halmoReport";

namespace words = halmo_proto::words;

// How a refused raw call's reason reads in the report.
constexpr words::Table<RawRefusal, 6> kRefusalWords{{
    {RawRefusal::Method, "method"},
    {RawRefusal::Key, "key"},
    {RawRefusal::Origin, "origin"},
    {RawRefusal::Page, "page"},
    {RawRefusal::Command, "command"},
    {RawRefusal::Body, "body"},
}};
static_assert(words::in_order(kRefusalWords));

// The window test's report: one line for each thing the test wants to see,
// appended to a file the test reads while the program runs.
class Report final : public Observer {
 public:
  explicit Report(std::string path) : path_(std::move(path)) {}
  ~Report() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  std::optional<std::string> start() override {
    file_ = std::fopen(path_.c_str(), "a");
    if (file_ == nullptr) return "cannot open the window report " + path_;
    return std::nullopt;
  }

  void attach(WebKitWebView* view, WebKitUserContentManager* content) override {
    // The page's console goes to the program's output, which the test shows
    // when it fails.
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
    // Every frame reports, so the window test sees what a frame can reach.
    add_script(content, std::string(kReportScript), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);
    const std::string signal = std::string("script-message-with-reply-received::") + kChannel;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(&Report::on_message), this);
  }

  void detach(WebKitUserContentManager* content) override { g_signal_handlers_disconnect_by_data(content, this); }

  void served(unsigned status, std::string_view uri) override {
    line("served " + std::to_string(status) + " " + std::string(uri));
  }

  void loaded(std::string_view uri) override { line("loaded " + std::string(uri)); }

  void invoked(const CallSeen& call) override {
    std::string text = "invoke " + std::string(call.command);
    text += call.bytes ? " bytes " + std::to_string(*call.bytes) : std::string(" json");
    text += " headers " + std::to_string(call.headers);
    text += call.local ? " local" : " remote";
    if (call.raw) text += " raw";
    line(text);
  }

  void answered(std::string_view command, bool resolved, const std::string& json) override {
    // A resolved reply may carry the user's data; only refusals are written.
    line("answered " + std::string(command) + (resolved ? " resolved" : " rejected " + json));
  }

  void dropped_without_key() override { line("dropped a call without the invocation key"); }

  void refused_raw(RawRefusal why) override {
    line("refused a raw call: " + std::string(words::word_of(kRefusalWords, why)));
  }

  void web_process_ended(std::string_view window, bool crashed) override {
    line("web-process " + std::string(window) + (crashed ? " crashed" : " ended"));
  }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply*,
                             gpointer report) {
    if (jsc_value_is_string(message)) static_cast<Report*>(report)->line(take_text(jsc_value_to_string(message)));
    return TRUE;
  }

  // Appends `text` as one line; line breaks inside it become blanks.
  void line(std::string text) {
    for (char& c : text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), file_);
    // The test reads the file while the program runs.
    std::fflush(file_);
  }

  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace

}  // namespace halmo_shell::gtk

namespace halmo_shell {

std::unique_ptr<Backend> gtk_backend_reporting_to(std::string report_file) {
  return gtk::gtk_backend_observed_by(std::make_unique<gtk::Report>(std::move(report_file)));
}

}  // namespace halmo_shell
