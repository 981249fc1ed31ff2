#!/usr/bin/python3
# A small GTK 3 program that drags one thing as every GTK program does: a window at the place its arguments
# name, from which the left mouse button drags the file URL, the text or the colour it was given, for a copy.
# It says "ready" once it is shown, "dragging" once the drag has begun, "asked" each time it hands the data
# over and "exec N" once the drag has ended (1: copied, 0: not); it goes on running until its standard input
# closes or a minute has passed.
#   gtk_drag_source.py X Y (--uri URL | --text TEXT | --color #RRGGBB)
import struct
import sys

import gi
gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, GLib, Gtk


def say(line):
    print(line, flush=True)


def main():
    x, y, kind, value = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    window = Gtk.Window(title="GTK drag source")
    window.move(x, y)
    box = Gtk.EventBox()
    box.set_size_request(50, 50)
    window.add(box)
    if kind == '--uri':
        targets = [Gtk.TargetEntry.new('text/uri-list', 0, 0)]
    elif kind == '--text':
        targets = [Gtk.TargetEntry.new(t, 0, 1)
                   for t in ('UTF8_STRING', 'text/plain;charset=utf-8', 'text/plain', 'STRING')]
    else:
        targets = [Gtk.TargetEntry.new('application/x-color', 0, 2)]
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY)

    def give(widget, context, data, info, time):
        say("asked")
        if info == 0:
            data.set_uris([value])
        elif info == 1:
            data.set_text(value, -1)
        else:
            c = Gdk.RGBA()
            c.parse(value)
            data.set(Gdk.atom_intern('application/x-color', False), 16,
                     struct.pack('=4H', round(c.red * 65535), round(c.green * 65535), round(c.blue * 65535), 65535))

    def ended(widget, context):
        say("exec %d" % (1 if context.get_selected_action() == Gdk.DragAction.COPY else 0))

    box.connect('drag-data-get', give)
    box.connect('drag-begin', lambda *a: say("dragging"))
    box.connect('drag-end', ended)
    window.connect('map-event', lambda *a: say("ready"))
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP,
                      lambda source, condition: Gtk.main_quit() if not source.read(64) else True)
    GLib.timeout_add(60000, Gtk.main_quit)
    window.show_all()
    Gtk.main()


main()
