/*
 * Builds the program's one GTK window around a WebKit view that loads the embedded page through
 * the vuzi scheme, and carries the page's posted messages to the command table, the window's own
 * commands and the updater, answering with scripts run in the page. Impl is owned through a
 * shared_ptr so answers arriving from other threads hold only a weak_ptr and are dropped once the
 * window is gone. A generation counter, raised at every page load, drops answers and events meant
 * for a page that has been replaced. Signal handlers receive the raw Impl pointer, and the destroy
 * handler clears view and window so later calls become no-ops and quits the GTK main loop.
 */
#include "window/main_window.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <string>

#include "lib/app_info.hpp"
#include "lib/app_state.hpp"
#include "lib/commands.hpp"
#include "lib/offline_archive.hpp"
#include "lib/window_host.hpp"
#include "updater/updater.hpp"
#include "window/bridge.hpp"
#include "window/gio_opener.hpp"
#include "window/page_assets.hpp"
#include "window/theme_icon.hpp"

namespace vuzi::shell {
namespace json = boost::json;

// Implements app::WindowHost so commands can minimize, maximize, close and drag the window;
// enable_shared_from_this lets on_message hand out weak pointers, which works because the
// constructor creates Impl with make_shared.
struct MainWindow::Impl : app::WindowHost, std::enable_shared_from_this<Impl> {
  // state and updater are references: both must outlive the window.
  app::AppState& state;
  updater::Updater& updater;
  ShellHooks hooks;
  // window and view are null once the window is destroyed; every method checks them first.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Counts page loads: answers for a page that has since gone away are dropped.
  unsigned generation = 0;
  // The last primary-button press in the page: a window drag starts from it.
  struct Press {
    // Root coordinates, in the form gtk_window_begin_move_drag takes.
    double x_root = 0, y_root = 0;
    guint32 time = 0;
    // Microseconds from g_get_monotonic_time, compared in start_drag to tell whether the press is
    // recent.
    gint64 seen = 0;  // monotonic time of the press
  } press;

  Impl(app::AppState& s, updater::Updater& u, ShellHooks h) : state(s), updater(u), hooks(std::move(h)) {}

  // Fire-and-forget: the script's result and any error are ignored.
  void run_script(const std::string& script) {
    if (!view) return;
    webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  // gen is the generation when the call arrived; if the page has reloaded since (say call at 3,
  // reload raises it to 4) the reply is dropped. on_answer gets the serialized payload or the
  // error text.
  void answer(unsigned gen, double id, const std::string& cmd, const Result<json::value>& result) {
    if (gen != generation || !view) return;
    run_script(reply_script(id, result));
    if (hooks.on_answer) hooks.on_answer(cmd, result.ok(), result ? json::serialize(*result) : result.error());
  }

  // Called from any thread: the answer is handed to the page on the main loop.
  static void answer_later(std::weak_ptr<Impl> weak, unsigned gen, double id, std::string cmd,
                           Result<json::value> result) {
    // The job owns copies of everything so it can outlive the caller; the destroy notify deletes
    // it after the callback runs.
    struct Job {
      std::weak_ptr<Impl> weak;
      unsigned gen;
      double id;
      std::string cmd;
      Result<json::value> result;
    };
    auto* job = new Job{std::move(weak), gen, id, std::move(cmd), std::move(result)};
    // With a null context this targets the default main context: it runs at once when the caller
    // already owns it, otherwise it is queued there.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          auto* j = static_cast<Job*>(p);
          // The lock fails once MainWindow has released Impl, and the answer is then discarded.
          if (auto impl = j->weak.lock()) impl->answer(j->gen, j->id, j->cmd, j->result);
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer p) { delete static_cast<Job*>(p); });
  }

  bool page_is_ours() const {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && g_str_has_prefix(uri, (std::string(kPageOrigin) + "/").c_str());
  }

  void on_message(const std::string& text) {
    auto call = parse_call(text);
    if (!call) return;  // no id: nothing could be answered
    // The generation, id and command are copied now, since the callbacks may run after another
    // load or on another thread.
    const unsigned gen = generation;
    const double id = call->id;
    const std::string cmd = call->cmd;
    std::weak_ptr<Impl> weak = weak_from_this();
    // Every answer, including the refusal below, goes through answer_later, so it is delivered on
    // the main loop whatever thread settles it.
    auto done = [weak, gen, id, cmd](Result<json::value> r) { answer_later(weak, gen, id, cmd, std::move(r)); };
    // Only our own page may drive the program.
    if (!page_is_ours()) return done(fail("commands are not available to this page"));
    // Events are matched against the generation but are not reported to hooks.on_answer.
    auto on_event = [weak, gen, id](json::value event) {
      auto impl = weak.lock();
      if (impl && impl->generation == gen) impl->run_script(event_script(id, event));
    };
    app::invoke_in_window(state, *this, cmd, std::move(call->args), done, on_event);
  }

  // --- the window's own commands (app::WindowHost), on the main loop ------------------

  void minimize() override {
    if (window) gtk_window_iconify(GTK_WINDOW(window));
  }

  void toggle_maximize() override {
    if (!window) return;
    GtkWindow* w = GTK_WINDOW(window);
    if (gtk_window_is_maximized(w))
      gtk_window_unmaximize(w);
    else
      gtk_window_maximize(w);
  }

  void close() override {
    if (window) gtk_window_close(GTK_WINDOW(window));
  }

  void check_update(app::Reply done) override { updater.check(std::move(done)); }
  void download_update(app::EventSink events, app::Reply done) override {
    updater.download(std::move(events), std::move(done));
  }
  void install_update(app::Reply done) override { updater.install(std::move(done)); }

  // Button 1 is assumed for the drag, matching the press button_pressed records.
  void start_drag() override {
    if (!window) return;
    GtkWindow* w = GTK_WINDOW(window);
    double x = press.x_root, y = press.y_root;
    guint32 time = press.time;
    // The page asks right after the press that starts the drag; without a recent one,
    // start from where the pointer is now.
    if (time == 0 || g_get_monotonic_time() - press.seen > G_USEC_PER_SEC) {
      GdkDisplay* display = gtk_widget_get_display(window);
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      int px = 0, py = 0;
      if (pointer) gdk_device_get_position(pointer, nullptr, &px, &py);
      x = px;
      y = py;
      time = GDK_CURRENT_TIME;
    }
    gtk_window_begin_move_drag(w, 1, int(x), int(y), time);
  }

  // --- signal handlers -------------------------------------------------------------

  static void message_received(WebKitUserContentManager*, WebKitJavascriptResult* js, gpointer self) {
    // The deprecation warnings are silenced only around the older result accessor.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(js);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gchar* text = jsc_value_to_json(value, 0);
    if (text) static_cast<Impl*>(self)->on_message(text);
    g_free(text);
  }

  static void serve(WebKitURISchemeRequest* request, gpointer data) {
    // A URI that fails to parse leaves uri null and ends in page_not_found.
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    PageAnswer answer;
    const auto* state = static_cast<const app::AppState*>(data);
    // Saved areas need the "app" host, a data folder and a path under "/offline/"; the + 9 skips
    // those nine characters, so "/offline/ID/t/1/2/3" becomes "ID/t/1/2/3".
    if (uri && g_strcmp0(g_uri_get_host(uri), "app") == 0 && state && state->data_folder &&
        g_str_has_prefix(g_uri_get_path(uri), "/offline/"))
      answer = serve_saved_area(offline::maps_folder(*state->data_folder), g_uri_get_path(uri) + 9);
    else if (uri && g_strcmp0(g_uri_get_host(uri), "app") == 0)
      answer = serve_page(g_uri_get_path(uri));
    else
      answer = page_not_found();
    if (uri) g_uri_unref(uri);
    const gsize size = g_bytes_get_size(answer.body.get());
    // The memory stream takes its own reference to the bytes, so answer.body may be released when
    // serve returns.
    GInputStream* stream = g_memory_input_stream_new_from_bytes(answer.body.get());
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(size));
    webkit_uri_scheme_response_set_status(response, guint(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Every answer, error pages included, carries the current content security policy and nosniff,
    // so the declared type is the one the page uses.
    soup_message_headers_append(headers, "Content-Security-Policy", page_policy().c_str());
    soup_message_headers_append(headers, "Content-Type", answer.mime.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request holds the response after finishing, so the local references are released here.
    g_object_unref(response);
    g_object_unref(stream);
  }

  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
    // Returning FALSE for other decision types, such as responses, leaves them to WebKit's default
    // handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(req);
    const std::string ours = std::string(kPageOrigin) + "/";
    // Only top-level navigations inside the page's origin are allowed; a new-window request is
    // refused even for the page's own URLs.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && g_str_has_prefix(uri, ours.c_str())) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // The window never leaves the page: a link the user follows elsewhere (or one that
    // asks for a new window) opens in the browser instead.
    if (uri && webkit_navigation_action_is_user_gesture(action)) GioOpener().open(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Returning TRUE suppresses the menu; editable text and selections return FALSE and get WebKit's
  // menu.
  static gboolean context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    // A desktop program has no browser menu (back, reload); text keeps its editing menu.
    return !(webkit_hit_test_result_context_is_editable(hit) || webkit_hit_test_result_context_is_selection(hit));
  }

  static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    // Raised at every load start, reloads after a crash included, which invalidates all answers
    // still in flight for the old page.
    if (event == WEBKIT_LOAD_STARTED) ++impl->generation;
    if (event == WEBKIT_LOAD_FINISHED && impl->hooks.on_loaded) {
      const char* uri = webkit_web_view_get_uri(view);
      impl->hooks.on_loaded(uri ? uri : "");
    }
  }

  // The reload goes to kStartUrl rather than the configured start page; returning FALSE lets other
  // handlers of the signal run.
  static gboolean process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    // The page's process crashed or was killed: start the page again.
    webkit_web_view_load_uri(view, kStartUrl);
    return FALSE;
  }

  static gboolean button_pressed(GtkWidget*, GdkEventButton* event, gpointer self) {
    // Only single presses of the primary button are recorded, not double-click events; returning
    // FALSE passes the click on to the page.
    if (event->button == 1 && event->type == GDK_BUTTON_PRESS) {
      auto* impl = static_cast<Impl*>(self);
      impl->press = {event->x_root, event->y_root, event->time, g_get_monotonic_time()};
    }
    return FALSE;
  }
};

namespace {

// Builds the web context: persistent storage under the data folder when there is one, an ephemeral
// store otherwise, and the vuzi scheme served by Impl::serve.
WebKitWebContext* make_context(const app::AppState& state) {
  WebKitWebsiteDataManager* data = nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (state.data_folder) {
    // Local storage of the page lives in the per-user data folder; caches in the cache folder.
    const std::string base = (*state.data_folder / "webview").string();
    // Caches go to the user cache directory under the app id, apart from the data folder.
    const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / app::kAppId).string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(),
                                           nullptr);
  } else {
    // Without a data folder nothing is written to disk.
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The state outlives the window; saved map areas are answered from its data folder.
  webkit_web_context_register_uri_scheme(context, kPageScheme, &MainWindow::Impl::serve,
                                         const_cast<app::AppState*>(&state), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Registering the scheme as secure and CORS-enabled lets the page use APIs and requests that
  // WebKit limits to secure origins.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  return context;
}

}  // namespace

// Order matters: the message handler is connected before it is registered and the bridge script is
// added before the view exists, so the script is in place at document start of the first load,
// which starts only at the end.
MainWindow::MainWindow(const AppConfig& config, app::AppState& state, updater::Updater& updater, ShellHooks hooks)
    : impl_(std::make_shared<Impl>(state, updater, std::move(hooks))) {
  Impl* impl = impl_.get();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  impl->window = window;
  gtk_widget_set_name(window, config.window_label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), config.window_title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  // The page draws its own title bar and window controls; an empty title bar keeps
  // the frame's resize edges without a second row of controls.
  GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css, "* { min-height: 0; padding: 0; margin: 0; border: none; background: none; box-shadow: none; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(titlebar), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // A zero height request keeps the empty title bar from taking space while it still replaces the
  // default header.
  gtk_widget_set_size_request(titlebar, -1, 0);
  gtk_window_set_titlebar(GTK_WINDOW(window), titlebar);

  WebKitWebContext* context = make_context(state);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The signal detail must match the handler name registered below and used by the bridge script.
  g_signal_connect(content, (std::string("script-message-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(&Impl::message_received), impl);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
  // Injected into the top frame only, at document start, so the bridge exists before any page
  // script runs.
  WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, nullptr));
  // The view holds its own references to the context and content manager, so the local ones are
  // released.
  g_object_unref(context);
  g_object_unref(content);
  impl->view = WEBKIT_WEB_VIEW(view);
  gtk_widget_set_size_request(view, config.min_width, config.min_height);

  WebKitSettings* settings = webkit_web_view_get_settings(impl->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // The page's requests (map tiles among them) name the program, so a tile service can
  // tell who asks.
  webkit_settings_set_user_agent_with_application_details(settings, "NORVALE-Vuzi", app::kVersion);

  // All handlers get the raw Impl pointer; it stays valid because the destructor destroys the
  // window while impl_ still holds Impl.
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::decide_policy), impl);
  g_signal_connect(view, "context-menu", G_CALLBACK(&Impl::context_menu), impl);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Impl::load_changed), impl);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&Impl::process_gone), impl);
  g_signal_connect(view, "button-press-event", G_CALLBACK(&Impl::button_pressed), impl);
  // The view must ask for button-press events or button_pressed never sees presses for start_drag.
  gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK);

  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window by any path clears view and window and ends gtk_main, so closing the window
  // ends the program's loop.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     impl->view = nullptr;
                     impl->window = nullptr;
                     gtk_main_quit();
                   }),
                   impl);
  const std::string start = std::string(kPageOrigin) + "/" + config.start_page;
  webkit_web_view_load_uri(impl->view, start.c_str());
}

void MainWindow::show() {
  if (!impl_->window) return;
  gtk_widget_show_all(impl_->window);
  // Focus goes to the view so keyboard input reaches the page at once.
  gtk_widget_grab_focus(GTK_WIDGET(impl_->view));
}

MainWindow::~MainWindow() {
  // Destroying the window fires the destroy handler above, which also quits the main loop.
  if (impl_->window) gtk_widget_destroy(impl_->window);
}

GtkWindow* MainWindow::window() const { return impl_->window ? GTK_WINDOW(impl_->window) : nullptr; }

void MainWindow::run_script(const std::string& script) { impl_->run_script(script); }

void MainWindow::run_async(const std::string& body, std::function<void(std::optional<std::string>)> done) {
  // With no view the callback runs at once with nothing, before anything is sent to the page.
  if (!impl_->view) return done(std::nullopt);
  using Done = std::function<void(std::optional<std::string>)>;
  webkit_web_view_call_async_javascript_function(
      impl_->view, body.c_str(), gssize(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer p) {
        // The callback takes back ownership of the heap copy of done, freeing it after the call.
        std::unique_ptr<Done> done(static_cast<Done*>(p));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
        std::optional<std::string> out;
        // Only a string result becomes text; other values, a thrown error or a failed call all
        // give nullopt.
        if (value && jsc_value_is_string(value)) {
          gchar* text = jsc_value_to_string(value);
          out = text;
          g_free(text);
        }
        if (value) g_object_unref(value);
        g_clear_error(&error);
        (*done)(std::move(out));
      },
      new Done(std::move(done)));
}

void MainWindow::set_icons(const std::filesystem::path& exe_folder) {
  if (!impl_->window) return;
  GtkWindow* w = GTK_WINDOW(impl_->window);
  GdkPixbuf* embedded = nullptr;
  // A missing or undecodable embedded icon leaves embedded null and the window's icon unchanged.
  if (auto png = embedded_icon_png()) {
    GInputStream* in = g_memory_input_stream_new_from_bytes(png.get());
    embedded = gdk_pixbuf_new_from_stream(in, nullptr, nullptr);
    g_object_unref(in);
  }
  if (embedded) gtk_window_set_icon(w, embedded);
  // The theme icon is the large one; the embedded image stays in the list for sizes the
  // theme file lacks. Every failure keeps what is set.
  auto chosen = choose_theme_icon(query_color_scheme(), exe_folder,
                                  [](const std::filesystem::path& p) { return g_file_test(p.c_str(), G_FILE_TEST_IS_REGULAR); });
  if (chosen) {
    if (GdkPixbuf* theme = gdk_pixbuf_new_from_file(chosen->c_str(), nullptr)) {
      // The theme icon goes first, with the embedded one after it for the sizes the theme file
      // lacks.
      GList* list = g_list_append(nullptr, theme);
      if (embedded) list = g_list_append(list, embedded);
      // The window takes its own references to the pixbufs, so the list and the local references
      // are freed here.
      gtk_window_set_icon_list(w, list);
      g_list_free(list);
      g_object_unref(theme);
    }
  }
  if (embedded) g_object_unref(embedded);
}

}  // namespace vuzi::shell
