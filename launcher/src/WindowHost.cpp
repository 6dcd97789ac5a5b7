#include "launcher/src/WindowHost.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>

#include "LIBKVTCOMMON/src/Process.h"

namespace KVTLAUNCHER {

namespace {

constexpr char kDiskToolVariable[] = "KVT_DISK_TOOL";
constexpr char kHiddenFrameName[] = "KVTHiddenFrame";
// The host's own script world: pages cannot reach its message channel.
constexpr char kHostWorld[] = "kvthost";
constexpr char kHiddenFrameChannel[] = "kvtHiddenFrame";
constexpr char kCloseChannel[] = "kvtClose";

// WebKitGTK does not name the frame a navigation is for, so a script of the host's world watches
// the ways a page sends the hidden frame somewhere: a link or form aimed at it, or its src.
constexpr char kHiddenFrameWatcher[] = R"JS((() => {
  const name = 'KVTHiddenFrame';
  const report = (url) => window.webkit.messageHandlers.kvtHiddenFrame.postMessage(String(url));
  window.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (link && link.target === name && !event.defaultPrevented) report(link.href);
  });
  window.addEventListener('submit', (event) => {
    const form = event.target;
    if (form && form.target === name && !event.defaultPrevented) report(form.action);
  });
  new MutationObserver((records) => {
    for (const record of records) {
      const frame = record.target;
      if (frame.localName === 'iframe' && frame.name === name && frame.getAttribute('src'))
        report(frame.src);
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['src'] });
})();)JS";

// A page closing its window: WebKit refuses window.close() once a frame has navigated (the
// window has history), so the page's close goes to the host, which ends the window.
constexpr char kCloseRelay[] = R"JS(window.close = function () {
  window.webkit.messageHandlers.kvtClose.postMessage('');
};)JS";

GtkWidget* g_mainWindow = nullptr;
// Set by QuitWindowHost: a quit asked for before the loop runs (a signal early in the run) must
// not be lost.
std::atomic<bool> g_quitRequested{false};

GtkWindow* WindowOf(WebKitWebView* view) {
    return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

void StartDiskTool() {
    const char* tool = std::getenv(kDiskToolVariable);
    if (tool == nullptr || *tool == '\0') return;
    // Not waited for; a failed start is only noted.
    if (KVTCOMMON::LaunchProcess(tool, "", {}) < 0)
        g_printerr("kvt: %s=%s could not be started\n", kDiskToolVariable, tool);
}

void OnTitleChanged(WebKitWebView* view, GParamSpec*, gpointer) {
    const char* title = webkit_web_view_get_title(view);
    const std::string text = title == nullptr ? std::string() : std::string(title);
    if (IsCaptionTitle(text)) gtk_window_set_title(WindowOf(view), text.c_str());
}

void OnHiddenFrameNavigation(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    char* url = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    if (url != nullptr && IsDiskToolNavigation(kHiddenFrameName, url)) StartDiskTool();
    g_free(url);
}

gboolean DestroyFromIdle(gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
    g_object_unref(window);
    return G_SOURCE_REMOVE;
}

// Ends a window once: the main one ends the run, a pop-up is destroyed (outside the signal of
// its own view).
void CloseWindow(GtkWidget* window) {
    if (window == g_mainWindow) {
        gtk_main_quit();
        return;
    }
    if (g_object_get_data(G_OBJECT(window), "kvt-closing") != nullptr) return;
    g_object_set_data(G_OBJECT(window), "kvt-closing", window);
    g_idle_add(DestroyFromIdle, g_object_ref(window));
}

void OnCloseRequested(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer window) {
    CloseWindow(GTK_WIDGET(window));
}

void OnClose(WebKitWebView* view, gpointer) {
    CloseWindow(GTK_WIDGET(WindowOf(view)));
}

// The page asks for its window's size or position.
void OnGeometryChanged(WebKitWindowProperties* properties, GParamSpec*, gpointer window) {
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(properties, &geometry);
    if (geometry.width > 0 && geometry.height > 0)
        gtk_window_resize(GTK_WINDOW(window), geometry.width, geometry.height);
    gtk_window_move(GTK_WINDOW(window), geometry.x, geometry.y);
}

void OnReadyToShow(WebKitWebView* view, gpointer) {
    GtkWindow* window = WindowOf(view);
    gtk_window_maximize(window);
    gtk_widget_show_all(GTK_WIDGET(window));
}

// The host's scripts and message channels for the view of one window.
WebKitUserContentManager* NewHostContent(GtkWidget* window) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-received::kvtHiddenFrame",
                     G_CALLBACK(OnHiddenFrameNavigation), nullptr);
    g_signal_connect(manager, "script-message-received::kvtClose", G_CALLBACK(OnCloseRequested),
                     window);
    webkit_user_content_manager_register_script_message_handler_in_world(
        manager, kHiddenFrameChannel, kHostWorld);
    webkit_user_content_manager_register_script_message_handler(manager, kCloseChannel);
    WebKitUserScript* watcher = webkit_user_script_new_for_world(
        kHiddenFrameWatcher, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kHostWorld, nullptr, nullptr);
    WebKitUserScript* relay =
        webkit_user_script_new(kCloseRelay, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, watcher);
    webkit_user_content_manager_add_script(manager, relay);
    webkit_user_script_unref(watcher);
    webkit_user_script_unref(relay);
    return manager;
}

GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction*, gpointer);

// A view for the window (related to another view for a pop-up), with the window's signals.
WebKitWebView* NewView(GtkWidget* window, WebKitWebView* related) {
    WebKitUserContentManager* manager = NewHostContent(window);
    WebKitWebView* view = WEBKIT_WEB_VIEW(
        related == nullptr
            ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr)
            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                           manager, nullptr));
    g_object_unref(manager);
    g_signal_connect(view, "notify::title", G_CALLBACK(OnTitleChanged), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(OnClose), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(OnCreate), nullptr);
    g_signal_connect(webkit_web_view_get_window_properties(view), "notify::geometry",
                     G_CALLBACK(OnGeometryChanged), window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    return view;
}

// A window the page opens: hidden until its page is ready, then maximised; it ends with the main
// window at the latest.
GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction*, gpointer) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(g_mainWindow));
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), 632, 370);
    WebKitWebView* popup = NewView(window, view);
    g_signal_connect(popup, "ready-to-show", G_CALLBACK(OnReadyToShow), nullptr);
    return GTK_WIDGET(popup);
}

gboolean QuitFromIdle(gpointer) {
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_REMOVE;
}

gboolean OnMainDeleted(GtkWidget*, GdkEvent*, gpointer) {
    gtk_main_quit();
    return TRUE;  // destroyed after the loop ends
}

}  // namespace

bool WindowHostBuiltIn() {
    return true;
}

bool RunWindowHost(const std::string& url, std::string& error) {
    if (!gtk_init_check(nullptr, nullptr)) {
        error = "no display could be opened for the window: use -ui browser or -ui headless";
        return false;
    }
    g_mainWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(g_mainWindow), "kvt");
    gtk_window_set_default_size(GTK_WINDOW(g_mainWindow), 1032, 690);
    g_signal_connect(g_mainWindow, "delete-event", G_CALLBACK(OnMainDeleted), nullptr);
    WebKitWebView* view = NewView(g_mainWindow, nullptr);
    gtk_window_maximize(GTK_WINDOW(g_mainWindow));
    gtk_widget_show_all(g_mainWindow);
    webkit_web_view_load_uri(view, url.c_str());
    // A quit asked for after this check comes through the idle callback inside the loop.
    if (!g_quitRequested) gtk_main();
    gtk_widget_destroy(g_mainWindow);
    g_mainWindow = nullptr;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return true;
}

void QuitWindowHost() {
    g_quitRequested = true;
    g_idle_add(QuitFromIdle, nullptr);
}

}  // namespace KVTLAUNCHER
