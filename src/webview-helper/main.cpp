// lumora-webview-helper: shows the plug-in's page in a WebKitGTK view inside
// a GtkPlug that the plug-in embeds (XEmbed). It runs in its own process so
// that GTK and WebKit never share the host's process or main loop.
//
// It owns no policy. Requests on the private scheme, navigation decisions,
// new-window requests, load and focus events go to the plug-in as frames on
// fd 3 (HelperFrames.h); the plug-in answers, and sends scripts, loads, edit
// commands and visibility. The helper exits when the plug-in closes the
// socket or dies, and when its web process is gone.
#include "HelperFrames.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using qv::webview::Frame;
using qv::webview::FrameReader;
using nlohmann::json;

constexpr int kSocketFd = 3;

struct Helper
{
    FrameReader reader;
    WebKitWebContext* context = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* plug = nullptr;
    std::string scheme;
    bool logConsole = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, WebKitURISchemeRequest*> requests;
    std::map<std::uint64_t, WebKitPolicyDecision*> decisions;
    bool active = false;
};

Helper helper;

[[noreturn]] void quitNow(int code)
{
    // The plug-in is gone or the page cannot be shown: nothing to tidy that
    // the process exit does not.
    _exit(code);
}

void send(const json& header, std::string_view body = {})
{
    const std::string bytes = qv::webview::encodeFrame(header, body);
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::send(kSocketFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            quitNow(0);
        done += static_cast<std::size_t>(n);
    }
}

std::string readAll(GInputStream* stream)
{
    std::string out;
    if (stream == nullptr)
        return out;
    char buffer[16384];
    for (;;)
    {
        gsize got = 0;
        if (! g_input_stream_read_all(stream, buffer, sizeof(buffer), &got, nullptr, nullptr) || got == 0)
            break;
        out.append(buffer, got);
        if (got < sizeof(buffer))
            break;
    }
    return out;
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer)
{
    const std::uint64_t id = helper.nextId++;
    json header{{"t", "request"}, {"id", id}};
    header["url"] = webkit_uri_scheme_request_get_uri(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    header["method"] = method != nullptr ? method : "GET";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
    {
        if (const char* origin = soup_message_headers_get_one(headers, "Origin"))
            header["origin"] = origin;
        if (const char* agent = soup_message_headers_get_one(headers, "User-Agent"))
            header["userAgent"] = agent;
    }
    // The view that asked and the document it shows; the plug-in decides
    // whether that document may use the scheme.
    WebKitWebView* from = webkit_uri_scheme_request_get_web_view(request);
    header["fromOwnView"] = (from == helper.view);
    const char* mainUrl = helper.view != nullptr ? webkit_web_view_get_uri(helper.view) : nullptr;
    header["mainUrl"] = mainUrl != nullptr ? mainUrl : "";

    std::string body = readAll(webkit_uri_scheme_request_get_http_body(request));
    g_object_ref(request);
    helper.requests[id] = request;
    send(header, body);
}

void finishRequest(const Frame& frame)
{
    const auto it = helper.requests.find(frame.header.value("id", std::uint64_t{0}));
    if (it == helper.requests.end())
        return;
    WebKitURISchemeRequest* request = it->second;
    helper.requests.erase(it);

    GBytes* bytes = g_bytes_new(frame.body.data(), frame.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(frame.body.size()));
    const int status = frame.header.value("status", 200);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    // The header map replaces every header, the content type included, so
    // the plug-in's list is the whole answer.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    std::string contentType;
    if (const auto h = frame.header.find("headers"); h != frame.header.end() && h->is_array())
        for (const auto& pair : *h)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
            {
                const auto name = pair[0].get<std::string>();
                const auto value = pair[1].get<std::string>();
                soup_message_headers_append(headers, name.c_str(), value.c_str());
                if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                    contentType = value;
            }
    if (! contentType.empty())
        webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);

    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
    g_object_unref(request);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    const std::string url = uri != nullptr ? uri : "";

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        // No window opens here; the plug-in decides what to do with the URL.
        webkit_policy_decision_ignore(decision);
        send({{"t", "newWindow"}, {"url", url}});
        return TRUE;
    }

    const std::uint64_t id = helper.nextId++;
    g_object_ref(decision);
    helper.decisions[id] = decision;
    const bool linkClicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    send({{"t", "navigate"}, {"id", id}, {"url", url}, {"linkClicked", linkClicked},
          {"userGesture", static_cast<bool>(webkit_navigation_action_is_user_gesture(action))}});
    return TRUE;
}

// Scripts may open windows without a policy decision first; none is created,
// the URL goes to the plug-in as a new-window request.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    send({{"t", "newWindow"}, {"url", uri != nullptr ? uri : ""}});
    return nullptr;
}

void decide(const Frame& frame)
{
    const auto it = helper.decisions.find(frame.header.value("id", std::uint64_t{0}));
    if (it == helper.decisions.end())
        return;
    if (frame.header.value("allow", false))
        webkit_policy_decision_use(it->second);
    else
        webkit_policy_decision_ignore(it->second);
    g_object_unref(it->second);
    helper.decisions.erase(it);
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_FINISHED)
    {
        const char* uri = webkit_web_view_get_uri(view);
        send({{"t", "loaded"}, {"url", uri != nullptr ? uri : ""}});
    }
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
    send({{"t", "loadFailed"}, {"url", uri != nullptr ? uri : ""}, {"error", error != nullptr ? error->message : ""}});
    return FALSE;
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer)
{
    // The plug-in respawns the whole helper, which is simpler and as quick as
    // restarting only the web process.
    std::fprintf(stderr, "webview helper: web process terminated (%d)\n", static_cast<int>(reason));
    quitNow(3);
}

void reportFocus()
{
    const bool active = helper.plug != nullptr
                        && (gtk_window_is_active(GTK_WINDOW(helper.plug))
                            || gtk_window_has_toplevel_focus(GTK_WINDOW(helper.plug)));
    if (active != helper.active)
    {
        helper.active = active;
        send({{"t", "focus"}, {"active", active}});
    }
}

void onFocusProperty(GObject*, GParamSpec*, gpointer) { reportFocus(); }

gboolean onConsoleMessage(WebKitWebView*, WebKitScriptDialog* dialog, gpointer)
{
    if (helper.logConsole && webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_ALERT)
        std::fprintf(stderr, "page alert: %s\n", webkit_script_dialog_get_message(dialog));
    return helper.logConsole;
}

void setUp(const Frame& frame)
{
    const auto& h = frame.header;
    helper.scheme = h.value("scheme", std::string{"qvnative"});
    helper.logConsole = h.value("console", false);

    helper.context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(helper.context, helper.scheme.c_str(), onSchemeRequest, nullptr, nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    helper.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", helper.context,
                                               "user-content-manager", content, nullptr));
    g_object_unref(content);

    WebKitSettings* settings = webkit_web_view_get_settings(helper.view);
    const std::string agent = h.value("userAgent", std::string{});
    if (! agent.empty())
        webkit_settings_set_user_agent(settings, agent.c_str());
    // Web security stays on and file pages read nothing else. The page's
    // scripts may ask for new windows: none opens here, the plug-in decides
    // what the URL becomes (decide-policy above).
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, h.value("developerExtras", false));
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, helper.logConsole);

    g_signal_connect(helper.view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
    g_signal_connect(helper.view, "create", G_CALLBACK(onCreate), nullptr);
    g_signal_connect(helper.view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
    g_signal_connect(helper.view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
    g_signal_connect(helper.view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), nullptr);
    g_signal_connect(helper.view, "script-dialog", G_CALLBACK(onConsoleMessage), nullptr);

    const auto socketWindow = static_cast<Window>(h.value("socket", std::uint64_t{0}));
    helper.plug = gtk_plug_new(socketWindow);
    gtk_container_add(GTK_CONTAINER(helper.plug), GTK_WIDGET(helper.view));
    g_signal_connect(helper.plug, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { quitNow(0); }), nullptr);
    g_signal_connect(helper.plug, "notify::is-active", G_CALLBACK(onFocusProperty), nullptr);
    g_signal_connect(helper.plug, "notify::has-toplevel-focus", G_CALLBACK(onFocusProperty), nullptr);
    gtk_widget_show_all(helper.plug);

    send({{"t", "ready"}, {"plug", static_cast<std::uint64_t>(gtk_plug_get_id(GTK_PLUG(helper.plug)))},
          {"pid", static_cast<std::int64_t>(getpid())}});
}

void load(const Frame& frame)
{
    // The user script goes into the top frame only, and only while it shows
    // the trusted page: no other document learns the browser id.
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(helper.view);
    webkit_user_content_manager_remove_all_scripts(content);
    const std::string allowPattern = frame.header.value("scriptAllow", std::string{});
    if (! frame.body.empty() && ! allowPattern.empty())
    {
        const gchar* allowList[] = {allowPattern.c_str(), nullptr};
        WebKitUserScript* script = webkit_user_script_new(frame.body.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList,
                                                          nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    webkit_web_view_load_uri(helper.view, frame.header.value("url", std::string{"about:blank"}).c_str());
}

void handle(const Frame& frame)
{
    const std::string type = frame.type();
    if (type == "init")
        return setUp(frame);
    if (helper.view == nullptr)
        return;
    if (type == "load")
        load(frame);
    else if (type == "eval")
        webkit_web_view_evaluate_javascript(helper.view, frame.body.data(), static_cast<gssize>(frame.body.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    else if (type == "response")
        finishRequest(frame);
    else if (type == "policy")
        decide(frame);
    else if (type == "reload")
        webkit_web_view_reload(helper.view);
    else if (type == "edit")
        webkit_web_view_execute_editing_command(helper.view, frame.header.value("command", std::string{}).c_str());
    else if (type == "visible")
    {
        if (frame.header.value("visible", true))
            gtk_widget_show(helper.plug);
        else
            gtk_widget_hide(helper.plug);
    }
    else if (type == "quit")
        quitNow(0);
}

gboolean onSocket(gint fd, GIOCondition condition, gpointer)
{
    if ((condition & G_IO_IN) != 0)
    {
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return G_SOURCE_CONTINUE;
        if (n <= 0)
            quitNow(0);
        helper.reader.append(buffer, static_cast<std::size_t>(n));
        while (auto frame = helper.reader.next())
            handle(*frame);
        if (helper.reader.failed())
            quitNow(4);
        return G_SOURCE_CONTINUE;
    }
    quitNow(0);
}

} // namespace

int main(int argc, char** argv)
{
    // Die with the plug-in: the kernel kills us when the thread that spawned
    // us ends, and the socket's end-of-file covers the rest.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc >= 3 && std::strcmp(argv[1], "--parent") == 0 && std::atoll(argv[2]) != static_cast<long long>(getppid()))
        return 1;
    if (fcntl(kSocketFd, F_GETFD) < 0)
    {
        std::fprintf(stderr, "lumora-webview-helper is started by the LUMORA plug-in, not by hand\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);

    // XEmbed needs X11 (XWayland under Wayland); GTK 4 has no GtkPlug.
    gdk_set_allowed_backends("x11");
    if (! gtk_init_check(&argc, &argv))
    {
        send({{"t", "error"}, {"message", "no X11 display"}});
        return 5;
    }
    g_unix_fd_add(kSocketFd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onSocket, nullptr);
    send({{"t", "hello"}});
    gtk_main();
    return 0;
}
