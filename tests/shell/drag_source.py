#!/usr/bin/python3
# A small GTK window that offers the given paths as a file drag (text/uri-list), standing in for a
# file manager. Usage: drag_source.py X Y PATH... ; the window is placed at X,Y and is 120x120.
import sys
import gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk, GLib

x, y, paths = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
window = Gtk.Window(title='drag source')
window.set_default_size(120, 120)
window.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label='drag me'))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new('text/uri-list', 0, 0)], Gdk.DragAction.COPY)
box.connect('drag-data-get', lambda w, ctx, data, info, time: data.set_uris([GLib.filename_to_uri(p, None) for p in paths]))
window.connect('destroy', Gtk.main_quit)
window.show_all()
print('ready', flush=True)
Gtk.main()
