/*
 * Implements the update channel on top of libsoup and GIO. check fetches the manifest, download
 * streams the held release's executable into memory, and install verifies it with minisign and
 * writes it over the target. All network work goes through Impl::fetch, which sends one GET and
 * then reads the body in pieces through the sent and got_chunk callbacks, handing each step to the
 * caller's on_start, on_chunk and on_end hooks. Impl keeps the state shared across calls: the
 * release found by the last check in held, and its downloaded bytes in data. The calls must run in
 * the order check, download, install, and each one refuses to start when the step before it left
 * nothing.
 */
#include "updater/updater.hpp"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

#include "common/atomic_file.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"

namespace vuzi::updater {
namespace json = boost::json;

namespace {
// Largest read requested per chunk; a 300 KiB body therefore takes at least five reads, and the
// server may hand back fewer bytes per read.
constexpr std::size_t kChunk = 64 * 1024;
// Manifest bodies above 1,048,576 bytes are refused while reading, so a wrong endpoint cannot fill
// memory.
constexpr std::uint64_t kMaxManifest = 1 << 20;
}  // namespace

// Shared with every pending request through shared_from_this, so it can outlive the Updater until
// the last request ends.
struct Updater::Impl : std::enable_shared_from_this<Impl> {
  UpdaterSettings settings;
  SoupSession* session = nullptr;
  // One cancellable shared by all requests; once it is cancelled, every callback returns early
  // without reporting.
  GCancellable* cancel = nullptr;
  std::optional<Release> held;       // newer release found by the last check
  std::optional<std::string> data;   // downloaded executable of `held`
  // Set from the start of download until its on_end runs; a second download in that time is
  // refused.
  bool downloading = false;

  ~Impl() {
    if (session) g_object_unref(session);
    if (cancel) g_object_unref(cancel);
  }

  // One streamed GET: `on_start` sees the answer's status and length (false stops),
  // `on_chunk` each piece (false stops), `on_end` the outcome.
  struct Fetch {
    // Keeps the Impl, and with it the session and the cancellable, alive for as long as the
    // request is pending.
    std::shared_ptr<Impl> impl;
    SoupMessage* msg = nullptr;
    GInputStream* stream = nullptr;
    std::function<Status(guint status, std::optional<std::uint64_t> length)> on_start;
    std::function<Status(GBytes*)> on_chunk;
    std::function<void(Status)> on_end;
    ~Fetch() {
      if (stream) g_object_unref(stream);
      if (msg) g_object_unref(msg);
    }
  };

  // Ownership of the Fetch passes through the request as raw user data and is taken back in sent.
  // An address libsoup cannot parse calls on_end at once, before fetch returns.
  void fetch(const std::string& url, std::unique_ptr<Fetch> f) {
    f->impl = shared_from_this();
    f->msg = soup_message_new("GET", url.c_str());
    if (!f->msg) {
      f->on_end(fail("not a valid address: " + url));
      return;
    }
    // Copied out because f.release() is an argument of the same call, which leaves f empty, and
    // argument order is unspecified.
    SoupMessage* msg = f->msg;
    soup_session_send_async(session, msg, G_PRIORITY_DEFAULT, cancel, &Impl::sent, f.release());
  }

  // Completion of the send: takes back the Fetch, reads the status and length, then either stops
  // through on_end or starts the body reads.
  static void sent(GObject* source, GAsyncResult* res, gpointer user) {
    std::unique_ptr<Fetch> f(static_cast<Fetch*>(user));
    GError* err = nullptr;
    f->stream = soup_session_send_finish(SOUP_SESSION(source), res, &err);
    // After cancellation nothing is reported; dropping f releases the message, the stream and the
    // Impl reference.
    if (g_cancellable_is_cancelled(f->impl->cancel)) {
      g_clear_error(&err);
      return;
    }
    if (!f->stream) {
      std::string why = err ? err->message : "no answer";
      g_clear_error(&err);
      f->on_end(fail("could not reach the update server: " + why));
      return;
    }
    std::optional<std::uint64_t> length;
    SoupMessageHeaders* headers = soup_message_get_response_headers(f->msg);
    // A length is known only when the server announced a Content-Length; a chunked answer gives
    // nullopt.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      length = std::uint64_t(soup_message_headers_get_content_length(headers));
    if (auto ok = f->on_start(soup_message_get_status(f->msg), length); !ok) {
      f->on_end(ok);
      return;
    }
    read_next(std::move(f));
  }

  // Each read hands the Fetch to got_chunk, which calls read_next again, so one Fetch travels the
  // chain until end of stream or an error.
  static void read_next(std::unique_ptr<Fetch> f) {
    GInputStream* stream = f->stream;
    GCancellable* cancel = f->impl->cancel;
    g_input_stream_read_bytes_async(stream, kChunk, G_PRIORITY_DEFAULT, cancel, &Impl::got_chunk, f.release());
  }

  static void got_chunk(GObject* source, GAsyncResult* res, gpointer user) {
    std::unique_ptr<Fetch> f(static_cast<Fetch*>(user));
    GError* err = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &err);
    if (g_cancellable_is_cancelled(f->impl->cancel)) {
      g_clear_error(&err);
      if (bytes) g_bytes_unref(bytes);
      return;
    }
    if (!bytes) {
      std::string why = err ? err->message : "read failed";
      g_clear_error(&err);
      f->on_end(fail("the download was interrupted: " + why));
      return;
    }
    // An empty read marks end of stream and is the only path to a successful on_end.
    if (g_bytes_get_size(bytes) == 0) {
      g_bytes_unref(bytes);
      f->on_end(success());
      return;
    }
    // The bytes are unreffed right after on_chunk, so hooks must copy what they keep, as the
    // append in each hook does.
    Status ok = f->on_chunk(bytes);
    g_bytes_unref(bytes);
    if (!ok) {
      f->on_end(ok);
      return;
    }
    read_next(std::move(f));
  }
};

Updater::Updater(UpdaterSettings settings) : impl_(std::make_shared<Impl>()) {
  impl_->settings = std::move(settings);
  // Both timeouts are 30 seconds; the user agent carries the running version.
  impl_->session = soup_session_new_with_options("timeout", 30u, "idle-timeout", 30u, nullptr);
  const std::string agent = "NORVALE-Vuzi/" + impl_->settings.current_version;
  soup_session_set_user_agent(impl_->session, agent.c_str());
  impl_->cancel = g_cancellable_new();
}

// Pending requests hold the Impl; once cancelled they end without calling back, and the
// session goes with the last of them.
Updater::~Updater() { g_cancellable_cancel(impl_->cancel); }

// Every outcome reaches done, either at once (missing key or unparsable endpoint) or later on the
// main context.
void Updater::check(Done done) {
  // Without a signing key nothing could ever be installed.
  if (impl_->settings.public_key.empty()) return done(fail("updates are not set up in this build"));
  // body and no_content are shared by the three hooks, which run at different times on the same
  // Fetch.
  auto body = std::make_shared<std::string>();
  auto no_content = std::make_shared<bool>(false);
  auto f = std::make_unique<Impl::Fetch>();
  // A 204 lies in the 2xx range, so it passes here; on_end then turns it into null before any
  // parsing.
  f->on_start = [no_content](guint status, std::optional<std::uint64_t>) -> Status {
    if (status == SOUP_STATUS_NO_CONTENT) *no_content = true;
    if (status < 200 || status > 299) return fail(kInvalidManifest);
    return success();
  };
  f->on_chunk = [body](GBytes* bytes) -> Status {
    gsize size = 0;
    auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (body->size() + size > kMaxManifest) return fail(kInvalidManifest);
    body->append(p, size);
    return success();
  };
  std::weak_ptr<Impl> weak = impl_;
  f->on_end = [weak, body, no_content, done = std::move(done)](Status end) {
    auto impl = weak.lock();
    if (!impl) return;
    if (*no_content) {
      done(json::value(nullptr));
      return;
    }
    // Every failure to get a usable manifest reads the same for the page.
    if (!end) {
      done(fail(kInvalidManifest));
      return;
    }
    // Picks the member named by platform_key; its error text is passed on unchanged.
    auto release = parse_manifest(*body, impl->settings.platform_key);
    if (!release) {
      done(fail(release.error()));
      return;
    }
    auto offered = parse_version(release->version);
    auto running = parse_version(impl->settings.current_version);
    // Anything not strictly newer, or either version failing to parse, means no update. For
    // example, 0.1.38 offered against a running 0.1.38 compares as 0 and gives null.
    if (!offered || !running || compare_versions(*offered, *running) <= 0) {
      done(json::value(nullptr));
      return;
    }
    json::object o;
    o["version"] = release->version;
    o["notes"] = release->notes;
    o["date"] = release->pub_date ? json::value(*release->pub_date) : json::value(nullptr);
    // A different release than the one already downloaded starts over.
    if (!impl->held || impl->held->version != release->version || impl->held->url != release->url ||
        impl->held->signature != release->signature)
      impl->data.reset();
    // Kept only for a newer release, so download and install work on exactly what the page was
    // offered.
    impl->held = std::move(*release);
    done(json::value(std::move(o)));
  };
  impl_->fetch(impl_->settings.endpoint, std::move(f));
}

// Clears any earlier bytes first, so a failed or refused download leaves install with nothing to
// install.
void Updater::download(OnEvent on_event, Done done) {
  if (!impl_->held) return done(fail("no update is available to download"));
  if (impl_->downloading) return done(fail("the update is already downloading"));
  impl_->downloading = true;
  impl_->data.reset();
  auto buffer = std::make_shared<std::string>();
  // cap is copied into the hooks. The Content-Length check rejects early, and the running total in
  // on_chunk catches answers that have no length.
  const std::uint64_t cap = impl_->settings.max_download;
  auto f = std::make_unique<Impl::Fetch>();
  f->on_start = [on_event, buffer, cap](guint status, std::optional<std::uint64_t> length) -> Status {
    if (status < 200 || status > 299) return fail("the update download failed with HTTP status " + std::to_string(status));
    if (length && *length > cap) return fail("the update is too large");
    // Reserving the announced size avoids regrowing a buffer that can reach max_download bytes.
    if (length) buffer->reserve(*length);
    json::object data;
    data["contentLength"] = length ? json::value(*length) : json::value(nullptr);
    on_event(json::object{{"event", "Started"}, {"data", std::move(data)}});
    return success();
  };
  f->on_chunk = [on_event, buffer, cap](GBytes* bytes) -> Status {
    gsize size = 0;
    auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (buffer->size() + size > cap) return fail("the update is too large");
    buffer->append(p, size);
    on_event(json::object{{"event", "Progress"}, {"data", json::object{{"chunkLength", size}}}});
    return success();
  };
  std::weak_ptr<Impl> weak = impl_;
  // A copy of the release being fetched, compared in on_end with whatever a later check left in
  // held.
  const Release wanted = *impl_->held;
  f->on_end = [weak, on_event, buffer, wanted, done = std::move(done)](Status end) {
    auto impl = weak.lock();
    if (!impl) return;
    impl->downloading = false;
    // On failure downloading is already cleared, so a retry can start at once; data stays empty.
    if (!end) return done(fail(end.error()));
    // Kept only if the held release did not change while downloading.
    if (impl->held && impl->held->url == wanted.url && impl->held->signature == wanted.signature)
      impl->data = std::move(*buffer);
    on_event(json::object{{"event", "Finished"}});
    done(json::value(nullptr));
  };
  impl_->fetch(impl_->held->url, std::move(f));
}

// Order matters: signature first, then file type, then the write. The target is touched only after
// both checks pass.
void Updater::install(Done done) {
  if (!impl_->held || !impl_->data) return done(fail("no update has been downloaded"));
  const std::string& data = *impl_->data;
  // Views the download as unsigned bytes without copying it.
  std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  if (auto ok = verify_minisign(bytes, impl_->held->signature, impl_->settings.public_key); !ok) {
    // A download that does not verify is never kept.
    impl_->data.reset();
    return done(fail(ok.error()));
  }
  // Signed but not a program for this system would leave nothing that starts.
  if (data.size() < 4 || std::memcmp(data.data(), "\x7f" "ELF", 4) != 0)
    return done(fail("the update is not a program for this system"));
  // On a write failure held and data are both kept, so install can be called again.
  if (auto ok = replace_file_atomically(impl_->settings.target, data); !ok) return done(fail(ok.error()));
  // Clearing both after success means a new check is needed before another install.
  impl_->data.reset();
  impl_->held.reset();
  done(json::value(nullptr));
}

// The permission bits of an existing target are passed on, including setuid, setgid and sticky; a
// target that cannot be stat'ed gets 0755.
Status replace_file_atomically(const std::filesystem::path& target, const std::string& data) {
  struct stat st {};
  mode_t mode = 0755;
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // A returned value means failure. Its renaming flag picks the wording, so a failed rename reads
  // "could not install" and a failed write reads "could not write".
  if (auto failed = write_file_atomically(target, data, mode))
    return fail(std::string("could not ") + (failed->renaming ? "install" : "write") + " the update: " + failed->reason);
  return success();
}

}  // namespace vuzi::updater
