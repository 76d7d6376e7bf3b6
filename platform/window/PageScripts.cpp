// Loaded by WebKitGTK into the web process (never into the client): runs the scripts the client
// evaluates in a page and answers with their values as text.
//
// Why it exists: when the client evaluates a script through the web view, the engine hands back
// the value as a JavaScript value of the client's own process, and to make that value it starts a
// JavaScript engine there, whether or not the caller asks for the value (about 6 MiB resident from
// the first answer on). Asked through this module, the page's own engine, already running in the
// web process, evaluates the script, and only text comes back.
//
// Built without the sanitizers: the web process that loads it is not.
#include <webkit2/webkit-web-extension.h>

#include "platform/window/PageScriptMessages.h"

namespace {

// The script's value as the client reads it: its text, "" for undefined, null or an exception.
gchar* evaluate(WebKitWebPage* page, const char* script, gsize length) {
  // The page's main frame: the engine deprecates the call for frames in other processes, which
  // this client's pages never have (they are one site each, in one process).
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!frame) return nullptr;
  JSCContext* context = webkit_frame_get_js_context(frame);
  if (!context) return nullptr;
  JSCValue* value = jsc_context_evaluate(context, script, static_cast<gssize>(length));
  gchar* text = nullptr;
  if (!jsc_context_get_exception(context) && value && !jsc_value_is_undefined(value) && !jsc_value_is_null(value))
    text = jsc_value_to_string(value);
  jsc_context_clear_exception(context);
  if (value) g_object_unref(value);
  g_object_unref(context);
  return text;
}

gboolean onMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), ui::window::kEvaluateMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  gsize length = 0;
  const char* script = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)
                           ? g_variant_get_string(parameters, &length)
                           : "";
  gchar* text = evaluate(page, script, length);
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(ui::window::kEvaluateMessage, g_variant_new_string(text ? text : "")));
  g_free(text);
  return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(onMessage), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
