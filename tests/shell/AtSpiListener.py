#!/usr/bin/python3
# A client of the accessibility bus, as a screen reader is one: it prints, one JSON object a line,
# every event of the kinds a screen reader listens to that comes from the application named on
# its command line, with what the event's source says of itself when the event is handled (its
# role, name and text), as Orca asks for them. A line on its standard input asks for the
# application's tree ("tree"): each object with its role, name and text, one line.
#   AtSpiListener.py APPLICATION-NAME
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

APP = sys.argv[1]
EVENTS = [
    "object:state-changed:showing",
    "object:text-changed",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:state-changed:focused",
    "window:activate",
]


def say(record):
    print(json.dumps(record), flush=True)


def describe(obj):
    """What a screen reader reads of an object: its role, name and text; None for a dead one."""
    try:
        record = {"role": obj.get_role_name(), "name": obj.get_name() or ""}
    except GLib.Error:
        return None
    try:
        text = obj.get_text_iface()
        if text is not None:
            record["text"] = text.get_text(0, -1)
    except GLib.Error:
        pass
    return record


def application_of(obj):
    try:
        return obj.get_application().get_name()
    except GLib.Error:
        return None


def on_event(event):
    if application_of(event.source) not in (APP, None):
        return
    record = {"event": event.type, "detail1": event.detail1}
    source = describe(event.source)
    record["source"] = source if source is not None else "dead"
    if isinstance(event.any_data, str):
        record["data"] = event.any_data
    say(record)


def walk(obj, depth, out):
    record = describe(obj)
    if record is None:
        return
    record["depth"] = depth
    out.append(record)
    try:
        count = obj.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        child = obj.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, out)


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line:
        Atspi.event_quit()
        return False
    if line.strip() == "tree":
        desktop = Atspi.get_desktop(0)
        out = []
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == APP:
                walk(app, 0, out)
        say({"tree": out})
    return True


listener = Atspi.EventListener.new(on_event)
for kind in EVENTS:
    listener.register(kind)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
say({"ready": True})
Atspi.event_main()
