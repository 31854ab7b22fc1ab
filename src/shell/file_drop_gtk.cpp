// Files dragged onto the window from another program reach the page as "sokara://drag-drop" events with their
// paths, and the dropped ones join the files the user chose (AppHandle::open_choices); the page never receives the
// files' contents. Drags that start inside the page stay WebKit's.
#include <string>
#include <vector>

#include "core/json.h"
#include "shell/host_gtk_internal.h"

namespace sokara::shell::gtk {

namespace {

constexpr const char* kDragDropEvent = "sokara://drag-drop";

GdkAtom uri_list_target() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag from another program that offers a list of addresses.
bool carries_files(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_target()) return true;
  }
  return false;
}

// The local paths of a dropped address list; addresses that are not files are left out.
std::vector<std::string> dropped_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
  for (char** uri = uris; uri && *uri; ++uri) {
    g_autofree char* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path) paths.emplace_back(path);
  }
  return paths;
}

void send(Host& host, Json payload) { deliver_event(*host.page, kDragDropEvent, write_json(payload)); }

Json position(int x, int y) { return Json{{"x", x}, {"y", y}}; }

void cancel_pending_leave(Host& host) {
  if (host.drag.leave_source) g_source_remove(host.drag.leave_source);
  host.drag.leave_source = 0;
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (!carries_files(context)) return FALSE;
  cancel_pending_leave(host);
  if (!host.drag.active) {
    host.drag = {.active = true};
    // "enter" goes out with the paths, which arrive with the data.
    gtk_drag_get_data(widget, context, uri_list_target(), time);
  } else if (host.drag.entered) {
    send(host, Json{{"type", "over"}, {"position", position(x, y)}});
  }
  host.drag.x = x;
  host.drag.y = y;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer user) {
  auto& host = *static_cast<Host*>(user);
  if (!host.drag.active) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  // The data of a motion comes with no position of its own: the drag's last one stands.
  auto paths = dropped_paths(data);
  Json at = position(host.drag.x, host.drag.y);
  if (host.drag.dropping) {
    // Dropped by the user from another program: files the commands may take in, as if picked in a dialog. The
    // paths of an "enter" grant nothing: the drag may still be taken back.
    for (const std::string& path : paths) host.app.open_choices->add(path);
    send(host, Json{{"type", "drop"}, {"paths", paths}, {"position", at}});
    gtk_drag_finish(context, TRUE, FALSE, time);
    host.drag = {};
  } else if (!host.drag.entered) {
    host.drag.entered = true;
    send(host, Json{{"type", "enter"}, {"paths", paths}, {"position", at}});
  }
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (!carries_files(context)) return FALSE;
  cancel_pending_leave(host);
  host.drag.active = true;
  host.drag.dropping = true;
  host.drag.x = x;
  host.drag.y = y;
  gtk_drag_get_data(widget, context, uri_list_target(), time);
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (!host.drag.active) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK also sends a leave just before a drop; only a leave that no drop follows ends the drag.
  cancel_pending_leave(host);
  host.drag.leave_source = g_idle_add(
      [](gpointer p) -> gboolean {
        auto& h = *static_cast<Host*>(p);
        h.drag.leave_source = 0;
        if (h.drag.dropping) return G_SOURCE_REMOVE;
        if (h.drag.entered) send(h, Json{{"type", "leave"}});
        h.drag = {};
        return G_SOURCE_REMOVE;
      },
      &host);
}

}  // namespace

void connect_file_drops(WebKitWebView* view, Host& host) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &host);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &host);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &host);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &host);
}

}  // namespace sokara::shell::gtk
