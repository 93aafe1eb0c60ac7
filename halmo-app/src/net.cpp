#include "halmo_app_lib/net.hpp"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "halmo_app_lib/tls.hpp"
#include "halmo_client/addr.hpp"
#include "halmo_shell/app.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_app_lib::net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(15);
constexpr long kIdleSeconds = 60;
// TCP keep-alive on pooled connections, so a dead peer is noticed while idle.
constexpr long kKeepAliveIdleSeconds = 5;
constexpr long kKeepAliveIntervalSeconds = 3;

constexpr std::string_view kTlsFailed = "the TLS library must support TLS 1.2 and 1.3: ";

constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};

bool allowed_method(std::string_view method) {
  return std::find(std::begin(kMethods), std::end(kMethods), method) != std::end(kMethods);
}

bool has_body_by_nature(std::string_view method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One request on its way, and what it gathered.
struct Transfer {
  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (url != nullptr) curl_url_cleanup(url);
    curl_slist_free_all(request_headers);
  }

  CURL* easy = nullptr;
  CURLU* url = nullptr;
  curl_slist* request_headers = nullptr;
  std::string request_body;

  ResponseHeaders response_headers;
  bool informational = false;  // the response being read is a 1xx
  bool headers_done = false;   // later lines are trailers
  std::string body;
  bool sized = false;  // the body buffer was sized from the announced length
  bool connected = false;
  bool too_large = false;

  Clock::time_point deadline;
  // Tells the engine that a socket number is new, so whatever it still
  // knows under that number is let go.
  void (*socket_opened)(void* engine, curl_socket_t socket) = nullptr;
  void* engine = nullptr;
  // Delivers the outcome to the awaiting fetch, called exactly once: on
  // the calling thread when `here`, else on the fetch's own executor.
  std::function<void(Outcome, bool here)> finish;
};

// Header lines of the final response; a new status line (after a 1xx
// answer) starts the list again, and trailers after the body are ignored.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  if (transfer.headers_done) return length;
  if (line.starts_with("HTTP/")) {
    const size_t space = line.find(' ');
    transfer.informational = space != std::string_view::npos && line.substr(space + 1).starts_with('1');
    transfer.response_headers.clear();
    return length;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    transfer.headers_done = !transfer.informational;
    return length;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0 || is_blank(line.front())) return length;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  transfer.response_headers.push_back(HeaderField{std::string(line.substr(0, colon)), std::string(value)});
  return length;
}

// Collects the body; the first chunk that would cross the cap ends the
// transfer and drops what came before. An announced length (at most the
// cap, or the transfer would have failed before) sizes the buffer once,
// with room for the reply's JSON to be written over it.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer.sized) {
    transfer.sized = true;
    curl_off_t announced = -1;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0) {
      const auto expected = static_cast<size_t>(std::min(announced, static_cast<curl_off_t>(kMaxBody)));
      transfer.body.reserve(expected + expected / 8 + 256);
    }
  }
  if (transfer.body.size() + length > kMaxBody) {
    transfer.too_large = true;
    transfer.body.clear();
    transfer.body.shrink_to_fit();
    return 0;  // any other count ends the transfer
  }
  transfer.body.append(data, length);
  return length;
}

// Called once the connection (TLS included) is up or reused, just before
// the request goes out.
int on_connected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->connected = true;
  return CURL_PREREQFUNC_OK;
}

// A new connection is being made (also when a pooled one turned out dead
// and the request moves on): until it is up, a failure is the connection's.
curl_socket_t on_new_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.connected = false;
  const curl_socket_t made = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (made != CURL_SOCKET_BAD && transfer.socket_opened != nullptr) transfer.socket_opened(transfer.engine, made);
  return made;
}

// Applies every setting of the one client to the handle each request
// copies, the shared TLS set-up first; the first refused setting is
// reported.
std::optional<tls::Refusal> apply_client_settings(CURL* easy, const tls::Roots& roots, bool allow_loopback_http) {
  if (auto refused = tls::configure(easy, roots)) return refused;
  const auto settings = {
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, allow_loopback_http ? "http,https" : "https"),
      // HTTP/2 when the server picks it through ALPN ("h2" then "http/1.1").
      curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)),
      curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L),
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeout.count())),
      curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, kIdleSeconds),
      curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L),
      curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, kKeepAliveIdleSeconds),
      curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, kKeepAliveIntervalSeconds),
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L),
      // An empty proxy turns off the proxy environment variables too.
      curl_easy_setopt(easy, CURLOPT_PROXY, ""),
      curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent.data()),
      // An announced length above the cap fails before any body byte.
      curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBody)),
      // What each transfer gathers; the transfer itself is set per request.
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header),
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body),
      curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_connected),
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, on_new_socket),
  };
  for (const CURLcode each : settings) {
    if (each != CURLE_OK) return tls::Refusal{each, false};
  }
  return std::nullopt;
}

// Whether curl took a setting.
bool set_ok(CURLcode code) { return code == CURLE_OK; }

}  // namespace

// ---- The transfers ----

// Owns the one multi handle, so every request shares its connection pool,
// and a share of TLS sessions and name lookups. curl is driven by one
// network thread of its own, with a reactor that only that thread runs: a
// socket event is handled where it is noticed, with no other thread woken
// to take the reactor over. A fetch that ends while no other transfer is
// running resumes right there too, so a run of requests one after another
// stays on that thread from the answer to the next request; when others
// are still running, it resumes on the task pool and the thread goes back
// to the network. One lock keeps curl to one thread at a time (a fetch
// stopped by the client's end comes from another); what it guards is only
// ever touched under it, and no outcome is delivered while it is held.
class Net::Client {
 public:
  Client(bool allow_loopback_http, std::shared_ptr<const tls::Roots> roots)
      : engine_(std::make_shared<Engine>(allow_loopback_http, std::move(roots))),
        network_([loop = engine_->loop()] { loop->context.run(); }) {}

  // Waits for the network thread, so that the engine and its connections
  // close here: the process may exit right after, and the TLS library's
  // clean-up at exit must not run while a connection still closes. A client
  // whose last user was a fetch resumed on the network thread cannot wait
  // for itself; that thread then ends on its own.
  ~Client() {
    engine_->stop();
    if (network_.get_id() == std::this_thread::get_id()) {
      network_.detach();
    } else {
      network_.join();
    }
  }

  CURL* new_handle() const { return engine_->new_handle(); }
  void submit(std::unique_ptr<Transfer> transfer) { engine_->submit(std::move(transfer)); }

 private:
  // The network thread's reactor. The thread holds it while it runs, so it
  // outlives whatever the thread is still doing when the engine goes.
  struct Loop {
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
  };

  // An outcome to deliver once the lock is let go.
  struct Ended {
    std::function<void(Outcome, bool)> finish;
    Outcome outcome;

    static Ended failed(Transfer& transfer, FetchError::Code word) {
      return Ended{std::move(transfer.finish), halmo_proto::Err(FetchError(word))};
    }
  };
  using EndedList = std::vector<Ended>;

  // Lives on while a socket wait or the timer still holds it, after the
  // client has gone.
  class Engine : public std::enable_shared_from_this<Engine> {
   public:
    Engine(bool allow_loopback_http, std::shared_ptr<const tls::Roots> roots)
        : loop_(std::make_shared<Loop>()),
          allow_loopback_http_(allow_loopback_http),
          roots_(std::move(roots)),
          executor_(loop_->context.get_executor()),
          timer_(executor_) {
      multi_ = curl_multi_init();
      share_ = curl_share_init();
      if (multi_ == nullptr || share_ == nullptr) halmo_shell::fatal(std::string(tls::kSetupFailed) + "out of memory");
      curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
      curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::on_socket);
      curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
      prepared_ = prepare();
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The reactor the network thread runs; the thread ends once the engine
    // is stopped and the waits it cancelled have run.
    const std::shared_ptr<Loop>& loop() const { return loop_; }

    ~Engine() {
      curl_multi_cleanup(multi_);
      curl_share_cleanup(share_);
      curl_easy_cleanup(prepared_);
    }

    // A handle with the client's settings, copied from the prepared one, or
    // nothing when memory runs out.
    CURL* new_handle() {
      std::lock_guard lock(mutex_);
      return curl_easy_duphandle(prepared_);
    }

    // The request goes out on the network thread: at once when the fetch
    // already runs there.
    void submit(std::unique_ptr<Transfer> transfer) {
      asio::dispatch(executor_, [self = shared_from_this(), transfer = std::move(transfer)]() mutable {
        self->add(std::move(transfer));
      });
    }

    // Fetches still running fail with "network"; waits still pending find
    // the engine stopped, and the network thread ends once they have run.
    void stop() {
      EndedList ended;
      {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (auto& [easy, transfer] : running_) {
          curl_multi_remove_handle(multi_, easy);
          ended.push_back(Ended::failed(*transfer, FetchError::Network));
        }
        running_.clear();
        for (auto& [socket, watch] : watches_) release(*watch);
        watches_.clear();
        timer_.cancel();
        // curl closes its connections without telling anyone from here on.
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
        loop_->work.reset();
      }
      deliver(std::move(ended), false);
    }

   private:
    // One socket curl waits on, and the waits started for it.
    struct Watch {
      explicit Watch(const asio::io_context::executor_type& executor) : descriptor(executor) {}
      asio::posix::stream_descriptor descriptor;
      int wanted = 0;  // CURL_POLL_IN, _OUT or _INOUT
      bool reading = false;
      bool writing = false;
      bool removed = false;
    };

    // The handle every request copies, with the fixed settings: they must
    // take, or the client can never work.
    CURL* prepare() {
      CURL* easy = curl_easy_init();
      if (easy == nullptr) halmo_shell::fatal(std::string(tls::kSetupFailed) + "out of memory");
      auto failure = apply_client_settings(easy, *roots_, allow_loopback_http_);
      // Connections made by any request close through the engine.
      const CURLcode closing = curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Engine::on_close);
      const CURLcode engine = curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
      if (!failure && (closing != CURLE_OK || engine != CURLE_OK)) {
        failure = tls::Refusal{closing != CURLE_OK ? closing : engine, false};
      }
      if (failure) {
        curl_easy_cleanup(easy);
        halmo_shell::fatal(std::string(failure->versions ? kTlsFailed : tls::kSetupFailed) +
                           curl_easy_strerror(failure->code));
      }
      return easy;
    }

    void add(std::unique_ptr<Transfer> transfer) {
      EndedList ended;
      {
        std::lock_guard lock(mutex_);
        if (stopped_) {
          ended.push_back(Ended::failed(*transfer, FetchError::Network));
        } else {
          curl_easy_setopt(transfer->easy, CURLOPT_SHARE, share_);
          transfer->engine = this;
          transfer->socket_opened = &Engine::on_opened;
          if (curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
            ended.push_back(Ended::failed(*transfer, FetchError::Network));
          } else {
            CURL* easy = transfer->easy;
            running_.emplace(easy, std::move(transfer));
            act(CURL_SOCKET_TIMEOUT, 0, ended);
          }
        }
      }
      // A fetch that started here may be inside another's resumption: it
      // never resumes in place, so a chain of quick failures cannot nest.
      deliver(std::move(ended), false);
    }

    // curl's word on a socket, given under the lock from inside curl.
    static int on_socket(CURL*, curl_socket_t socket, int what, void* user, void*) {
      static_cast<Engine*>(user)->watch(socket, what);
      return 0;
    }

    // A socket curl no longer waits on keeps its registration with the
    // reactor until curl closes it: an idle pooled connection is mostly
    // wanted again by the next request, and registering it anew each time
    // costs three system calls.
    void watch(curl_socket_t socket, int what) {
      const auto found = watches_.find(socket);
      if (what == CURL_POLL_REMOVE) {
        if (found != watches_.end()) found->second->wanted = 0;
        return;
      }
      std::shared_ptr<Watch> each;
      if (found != watches_.end()) {
        each = found->second;
      } else {
        each = std::make_shared<Watch>(executor_);
        asio::error_code error;
        each->descriptor.assign(socket, error);
        if (error) return;  // curl's own time-outs end the transfer
        watches_.emplace(socket, each);
      }
      each->wanted = what;
      arm(each);
    }

    // curl closes a socket (under the lock, from inside curl, or while the
    // engine is destroyed).
    static int on_close(void* user, curl_socket_t socket) {
      static_cast<Engine*>(user)->forget(socket);
      return close(socket);
    }

    // A socket was made with this number: any watch left under it is stale.
    static void on_opened(void* user, curl_socket_t socket) { static_cast<Engine*>(user)->forget(socket); }

    void forget(curl_socket_t socket) {
      const auto found = watches_.find(socket);
      if (found == watches_.end()) return;
      release(*found->second);
      watches_.erase(found);
    }

    // The descriptor stays curl's to close: it is let go, never closed.
    static void release(Watch& watch) {
      watch.removed = true;
      if (watch.descriptor.is_open()) watch.descriptor.release();
    }

    // Waits on what curl wants of the socket. The reactor watches edges,
    // but starting a wait re-arms the socket with it, so one already ready
    // is reported at once rather than missed.
    void arm(const std::shared_ptr<Watch>& watch) {
      if (watch->removed) return;
      if ((watch->wanted & CURL_POLL_IN) != 0 && !watch->reading) {
        watch->reading = true;
        wait(watch, asio::posix::stream_descriptor::wait_read, CURL_CSELECT_IN);
      }
      if ((watch->wanted & CURL_POLL_OUT) != 0 && !watch->writing) {
        watch->writing = true;
        wait(watch, asio::posix::stream_descriptor::wait_write, CURL_CSELECT_OUT);
      }
    }

    void wait(const std::shared_ptr<Watch>& watch, asio::posix::stream_descriptor::wait_type type, int bit) {
      watch->descriptor.async_wait(type, [self = shared_from_this(), watch, bit](const asio::error_code& error) {
        self->on_ready(watch, bit, error);
      });
    }

    void on_ready(const std::shared_ptr<Watch>& watch, int bit, const asio::error_code& error) {
      EndedList ended;
      bool resume_here = false;
      {
        std::lock_guard lock(mutex_);
        (bit == CURL_CSELECT_IN ? watch->reading : watch->writing) = false;
        // An idle connection that turns readable (the server closed it) is
        // left for curl to find when it next looks at the connection.
        if (stopped_ || watch->removed || watch->wanted == 0 || error == asio::error::operation_aborted) return;
        act(watch->descriptor.native_handle(), error ? CURL_CSELECT_ERR : bit, ended);
        arm(watch);
        resume_here = running_.empty();
      }
      deliver(std::move(ended), resume_here);
    }

    // Lets curl work on a socket (or on what is due), then gathers what
    // ended and sets the timer for what comes next.
    void act(curl_socket_t socket, int bits, EndedList& ended) {
      int active = 0;
      curl_multi_socket_action(multi_, socket, bits, &active);
      // Whatever curl says is due at once is done at once, a few rounds at most.
      long due = -1;
      for (int round = 0; round < 4 && curl_multi_timeout(multi_, &due) == CURLM_OK && due == 0; ++round) {
        curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &active);
      }
      collect(ended);
      expire(ended);
      schedule(due);
    }

    void collect(EndedList& ended) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto found = running_.find(easy);
        if (found == running_.end()) continue;
        curl_multi_remove_handle(multi_, easy);
        ended.push_back(Ended{std::move(found->second->finish), outcome(*found->second, result)});
        running_.erase(found);
      }
    }

    // The outer deadline: a transfer still running at its deadline ends with
    // "timeout" and is dropped.
    void expire(EndedList& ended) {
      const auto now = Clock::now();
      for (auto it = running_.begin(); it != running_.end();) {
        if (it->second->deadline > now) {
          ++it;
          continue;
        }
        curl_multi_remove_handle(multi_, it->first);
        ended.push_back(Ended::failed(*it->second, FetchError::Timeout));
        it = running_.erase(it);
      }
    }

    // Hands the outcomes over, the lock let go. With `resume_here` (no
    // transfer was left running), the last one resumes its fetch on this
    // thread; a transfer added since comes from a fetch on the task pool and
    // merely waits its turn a little.
    void deliver(EndedList ended, bool resume_here) {
      for (std::size_t i = 0; i < ended.size(); ++i) {
        ended[i].finish(std::move(ended[i].outcome), resume_here && i + 1 == ended.size());
      }
    }

    // The timer, at curl's next due time (`due_ms` from now, none when
    // negative) or the nearest deadline, whichever comes first.
    void schedule(long due_ms) {
      std::optional<Clock::time_point> at;
      if (due_ms >= 0) at = Clock::now() + std::chrono::milliseconds(due_ms);
      for (const auto& [easy, transfer] : running_) {
        if (!at || transfer->deadline < *at) at = transfer->deadline;
      }
      // A timer set for earlier stays: firing early costs one look at
      // curl, setting it again costs a wait it cancels.
      if (!at || (timer_at_ && *timer_at_ <= *at)) return;
      timer_at_ = at;
      const std::uint64_t round = ++timer_round_;
      timer_.expires_at(*at);
      timer_.async_wait([self = shared_from_this(), round](const asio::error_code&) { self->on_timer(round); });
    }

    void on_timer(std::uint64_t round) {
      EndedList ended;
      bool resume_here = false;
      {
        std::lock_guard lock(mutex_);
        if (stopped_ || round != timer_round_) return;  // stopped, or set again since
        timer_at_.reset();
        act(CURL_SOCKET_TIMEOUT, 0, ended);
        resume_here = running_.empty();
      }
      deliver(std::move(ended), resume_here);
    }

    static Outcome outcome(Transfer& transfer, CURLcode result) {
      using halmo_proto::Err;
      if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED) return Err(FetchError(FetchError::TooLarge));
      if (result != CURLE_OK) return Err(classify(ClientFailure{static_cast<int>(result), transfer.connected}));
      long status = 0;
      curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
      FetchReply reply;
      reply.status = static_cast<std::uint16_t>(std::clamp<long>(status, 0, 65'535));
      reply.content_type = header(transfer.response_headers, "Content-Type");
      reply.retry_after = header(transfer.response_headers, "Retry-After");
      // Still bytes: the fetch decodes them once it resumes.
      reply.body = std::move(transfer.body);
      return reply;
    }

    // First, so the waits and the timer bound to its reactor go before it.
    const std::shared_ptr<Loop> loop_;
    const bool allow_loopback_http_;
    // The store every handle copied from the prepared one points to.
    const std::shared_ptr<const tls::Roots> roots_;
    const asio::io_context::executor_type executor_;
    std::mutex mutex_;
    CURL* prepared_ = nullptr;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running_;
    std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches_;
    asio::steady_timer timer_;
    std::optional<Clock::time_point> timer_at_;
    std::uint64_t timer_round_ = 0;
    bool stopped_ = false;
  };

  std::shared_ptr<Engine> engine_;
  std::thread network_;
};

// ---- Net ----

Net::Net(bool allow_loopback_http, std::chrono::milliseconds default_timeout, std::unique_ptr<Client> client)
    : allow_loopback_http_(allow_loopback_http), default_timeout_(default_timeout), client_(std::move(client)) {}

Net::~Net() = default;

std::shared_ptr<Net> Net::with_timeout(bool allow_loopback_http, std::chrono::milliseconds default_timeout,
                                       std::shared_ptr<const tls::Roots> roots) {
  if (const CURLcode init = tls::init_curl_once(); init != CURLE_OK) {
    halmo_shell::fatal(std::string(tls::kSetupFailed) + curl_easy_strerror(init));
  }
  auto client = std::make_unique<Client>(allow_loopback_http, std::move(roots));
  return std::shared_ptr<Net>(new Net(allow_loopback_http, default_timeout, std::move(client)));
}

std::shared_ptr<Net> Net::create(bool allow_loopback_http) {
  return with_timeout(allow_loopback_http, kDefaultTimeout, tls::Roots::compiled());
}

halmo_shell::Task<Outcome> Net::fetch(FetchReq req) const {
  using halmo_proto::Err;
  const Outcome rejected = Err(FetchError(FetchError::Rejected));

  if (!allowed_method(req.method)) co_return rejected;
  const auto url = halmo_client::addr::api_url(req.base, req.path, allow_loopback_http_);
  if (!url) co_return rejected;

  auto transfer = std::make_unique<Transfer>();
  transfer->easy = client_->new_handle();
  transfer->url = curl_url();
  if (transfer->easy == nullptr || transfer->url == nullptr) co_return rejected;
  // The address must be one the client can use as it stands.
  if (curl_url_set(transfer->url, CURLUPART_URL, url->c_str(), 0) != CURLUE_OK) co_return rejected;

  CURL* easy = transfer->easy;
  bool ok = set_ok(curl_easy_setopt(easy, CURLOPT_CURLU, transfer->url)) &&
            set_ok(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str()));

  // The headers the request asks for and nothing more: curl's own "Expect"
  // is held back, and a token that a header cannot carry never leaves.
  std::vector<std::string> lines;
  if (req.token) {
    std::string authorization = "Bearer " + *req.token;
    if (!header_value_allowed(authorization)) co_return rejected;
    lines.push_back("Authorization: " + authorization);
  }
  if (req.body) {
    lines.push_back("Content-Type: application/json");
  } else if (has_body_by_nature(req.method)) {
    lines.push_back("Content-Type:");  // an empty body of length 0 without curl's form type
  }
  lines.push_back("Expect:");
  for (const auto& line : lines) {
    curl_slist* appended = curl_slist_append(transfer->request_headers, line.c_str());
    if (appended == nullptr) co_return rejected;
    transfer->request_headers = appended;
  }
  ok = ok && set_ok(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->request_headers));

  if (req.body || has_body_by_nature(req.method)) {
    transfer->request_body = req.body.value_or(std::string());
    ok = ok &&
         set_ok(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(transfer->request_body.size()))) &&
         set_ok(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->request_body.data()));
  }

  const auto timeout = request_timeout(default_timeout_, req.timeout_ms);
  Transfer* self = transfer.get();
  ok = ok && set_ok(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()))) &&
       set_ok(curl_easy_setopt(easy, CURLOPT_HEADERDATA, self)) &&
       set_ok(curl_easy_setopt(easy, CURLOPT_WRITEDATA, self)) &&
       set_ok(curl_easy_setopt(easy, CURLOPT_PREREQDATA, self)) &&
       set_ok(curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, self));
  if (!ok) co_return rejected;

  // Start the transfer and resume with its outcome.
  transfer->deadline = Clock::now() + timeout;
  auto answer = asio::async_initiate<decltype(asio::use_awaitable), void(Outcome)>(
      [client = client_.get()](auto handler, std::unique_ptr<Transfer> request) {
        auto executor = asio::get_associated_executor(handler);
        auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
        request->finish = [waiting, executor](Outcome outcome, bool here) {
          if (here) {
            std::move(*waiting)(std::move(outcome));
            return;
          }
          asio::post(executor, [waiting, outcome = std::move(outcome)]() mutable {
            std::move(*waiting)(std::move(outcome));
          });
        };
        client->submit(std::move(request));
      },
      asio::use_awaitable, std::move(transfer));
  Outcome outcome = co_await std::move(answer);
  if (outcome) {
    FetchReply reply = std::move(outcome).value();
    reply.body = decode_body(std::move(reply.body));
    co_return reply;
  }
  co_return outcome;
}

halmo_shell::Task<std::optional<FetchError>> warm(const Net& net, std::string base) {
  FetchReq req{"GET", std::move(base), "/v1/health", std::nullopt, std::nullopt, std::nullopt};
  auto fetch = net.fetch(std::move(req));
  const Outcome outcome = co_await std::move(fetch);
  if (outcome) co_return std::nullopt;
  co_return outcome.error();
}

// ---- Rules ----

std::chrono::milliseconds request_timeout(std::chrono::milliseconds default_timeout,
                                          std::optional<std::uint32_t> timeout_ms) {
  if (!timeout_ms) return default_timeout;
  const std::chrono::milliseconds wanted(*timeout_ms);
  if (wanted < default_timeout) return default_timeout;
  return std::min(wanted, std::max(default_timeout, kLongestTimeout));
}

std::optional<std::string> header(const ResponseHeaders& headers, std::string_view name) {
  const auto first = std::find_if(headers.begin(), headers.end(), [name](const HeaderField& field) {
    return halmo_proto::text::ascii_iequals(field.name, name);
  });
  if (first == headers.end()) return std::nullopt;
  const bool plain = std::all_of(first->value.begin(), first->value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
  if (!plain) return std::nullopt;
  return first->value;
}

bool header_value_allowed(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

FetchError classify(ClientFailure failure) {
  if (!failure.connected) {
    // curl reports an answer that is not HTTP with the same code as a
    // scheme it cannot use; only before the request left is it a refusal.
    switch (static_cast<CURLcode>(failure.code)) {
      case CURLE_URL_MALFORMAT:
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_BAD_FUNCTION_ARGUMENT:
      case CURLE_NOT_BUILT_IN:
        return FetchError::Rejected;
      default:
        return FetchError::Network;
    }
  }
  if (failure.code == CURLE_OPERATION_TIMEDOUT) return FetchError::Timeout;
  return FetchError::Network;
}

std::string decode_body(std::string bytes) {
  if (halmo_proto::text::valid_utf8(bytes)) return bytes;
  return halmo_proto::text::lossy_utf8(bytes);
}

}  // namespace halmo_app_lib::net
