#!/usr/bin/env python3
"""Client of the Korvel panel's control socket (standard library only).

As a module:

    from korvel_control import Panel
    with Panel("/run/user/1000/korvel.sock") as panel:
        print(panel.status()["bankVoltage"])
        panel.set("RepRate", 20)

From the shell (installed as korvel-control):

    korvel-control [--socket PATH] status | settings | identity | set NAME VALUE
                   | send LINE | stop | prompts | answer ID BUTTON [TEXT] | watch

The socket's path is --socket, else $KORVEL_CONTROL. Errors name the socket; a set whose
value the panel brought to what its control holds (its limits and decimals) says so on
standard error.
"""

import argparse
import itertools
import json
import math
import os
import socket
import sys

__all__ = ["Panel", "PanelError"]


class PanelError(Exception):
    """The panel answered a request with an error; reply is the laser's, for "refused"."""

    def __init__(self, code, message, path=None, reply=None):
        super().__init__("%s%s: %s" % ("%s: " % path if path else "", code, message))
        self.code = code
        self.message = message
        self.path = path
        self.reply = reply


def _finite(value):
    """JSON has no NaN or infinity, and no control takes one."""
    if isinstance(value, float) and not math.isfinite(value):
        raise ValueError("%r is not a number a control takes" % value)
    return value


class Panel:
    """One connection to a running panel. Replies and events share the connection: events
    that arrive while a reply is awaited are kept for next_event()."""

    def __init__(self, path=None, timeout=30.0):
        path = path or os.environ.get("KORVEL_CONTROL")
        if not path:
            raise ValueError("no socket path: pass one or set KORVEL_CONTROL")
        self.path = path
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(timeout)
        try:
            self._sock.connect(path)
        except OSError as e:
            self._sock.close()
            raise ConnectionError("%s: %s" % (path, e.strerror or e)) from e
        self._file = self._sock.makefile("rb")
        self._ids = itertools.count(1)
        self._events = []
        self._subscribed = set()

    def close(self):
        self._file.close()
        self._sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read(self):
        line = self._file.readline()
        if not line:
            raise ConnectionError("%s: the panel closed the connection" % self.path)
        return json.loads(line)

    def call(self, method, **params):
        """Sends one request and returns its result; raises PanelError on an error reply."""
        request_id = next(self._ids)
        request = {"id": request_id, "method": method}
        if params:
            request["params"] = params
        for value in params.values():
            _finite(value)
        self._sock.sendall(json.dumps(request, allow_nan=False).encode() + b"\n")
        while True:
            message = self._read()
            if "event" in message:
                self._events.append(message)
                continue
            if message.get("id") not in (request_id, None):
                continue
            if "error" in message:
                error = message["error"]
                raise PanelError(error["code"], error["message"], self.path, error.get("reply"))
            return message["result"]

    def identity(self):
        return self.call("identity")

    def status(self):
        return self.call("status")

    def settings(self):
        return self.call("settings")

    def set(self, name, value):
        """Changes a setting as the operator would; returns value, line and reply."""
        return self.call("set", name=name, value=value)

    def send(self, line):
        """Sends a raw line as the command terminal does; returns the laser's reply."""
        return self.call("send", line=line)["reply"]

    def stop(self):
        return self.call("stop")

    def enable(self, on=True):
        return self.call("enable", on=on)

    def fire(self, single=False):
        return self.call("fire", single=single)

    def prompts(self):
        """The boxes waiting for an answer, innermost last."""
        return self.call("prompts")

    def answer(self, prompt, button, text=None):
        """Closes a prompt as pressing its button would; text is what an input box holds."""
        if text is None:
            return self.call("answer", prompt=prompt, button=button)
        return self.call("answer", prompt=prompt, button=button, text=text)

    def subscribe(self, *events):
        """Chooses the events the panel pushes: "poll", "fault", "line", "prompt" (none stops
        them)."""
        self._subscribed = set(events)
        return self.call("subscribe", events=sorted(self._subscribed))

    def next_poll(self):
        """The status of the first poll that ends after this call; a poll never overlaps
        the panel's sending of queued lines, so it shows every change already answered."""
        if "poll" not in self._subscribed:
            self.subscribe("poll", *self._subscribed)
        kept = [e for e in self._events if e["event"] != "poll"]
        self._events = []
        try:
            while True:
                event = self.next_event()
                if event["event"] == "poll":
                    return event
                kept.append(event)
        finally:
            self._events = kept + self._events

    def next_event(self):
        """The next event pushed by the panel (after subscribe)."""
        if self._events:
            return self._events.pop(0)
        while True:
            message = self._read()
            if "event" in message:
                return message


def _value(text):
    """A shell argument as JSON: 20, 0.5, true; anything else stays text (NaN is refused)."""
    try:
        return _finite(json.loads(text))
    except ValueError:
        if text.strip().lower().lstrip("+-") in ("nan", "infinity", "inf"):
            raise ValueError("%s is not a number a control takes" % text)
        return text


def _held_note(name, asked, result):
    """A line for standard error when the panel set another value than the one asked."""
    shown = result.get("value")
    if isinstance(asked, bool) or not isinstance(asked, (int, float)) or shown is None or shown == asked:
        return None
    return "note: %s is %s, not %s: the panel brought it to what its control holds" % (name, shown, asked)


def main(argv=None):
    parser = argparse.ArgumentParser(prog=os.path.basename(sys.argv[0]) or "korvel-control",
                                     description="Drive a running Korvel panel.")
    parser.add_argument("--socket", help="the panel's control socket (default: $KORVEL_CONTROL)")
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("status", help="the last poll")
    commands.add_parser("settings", help="settings and limits")
    commands.add_parser("identity", help="model, serial number, versions, port")
    set_parser = commands.add_parser("set", help="change a setting as the operator would")
    set_parser.add_argument("name")
    set_parser.add_argument("value")
    send_parser = commands.add_parser("send", help="send a raw line as the command terminal does")
    send_parser.add_argument("line")
    commands.add_parser("stop", help="stop firing")
    commands.add_parser("prompts", help="the boxes waiting for an answer")
    answer_parser = commands.add_parser("answer", help="answer a box as pressing its button would")
    answer_parser.add_argument("prompt", type=int, metavar="ID")
    answer_parser.add_argument("button")
    answer_parser.add_argument("text", nargs="?", help="what an input box holds")
    watch_parser = commands.add_parser("watch", help="print every poll and prompt until interrupted")
    watch_parser.add_argument("--count", type=int, default=0, help="stop after this many polls")
    args = parser.parse_args(argv)

    try:
        with Panel(args.socket) as panel:
            if args.command == "set":
                asked = _value(args.value)
                result = panel.set(args.name, asked)
                note = _held_note(args.name, asked, result)
                if note:
                    print("korvel-control: %s" % note, file=sys.stderr)
            elif args.command == "send":
                result = panel.call("send", line=args.line)
            elif args.command == "answer":
                result = panel.answer(args.prompt, args.button, args.text)
            elif args.command == "watch":
                # A box already waiting is shown first: it may be what holds the panel up.
                panel.subscribe("poll", "prompt")
                for prompt in panel.prompts():
                    print(json.dumps(dict(prompt, event="prompt", state="open")), flush=True)
                seen = 0
                while not args.count or seen < args.count:
                    event = panel.next_event()
                    print(json.dumps(event), flush=True)
                    seen += event["event"] == "poll"
                return 0
            else:
                result = panel.call(args.command)
            print(json.dumps(result, indent=2, sort_keys=True))
    except PanelError as e:
        print("korvel-control: %s" % e, file=sys.stderr)
        return 1
    except (OSError, ValueError) as e:
        print("korvel-control: %s" % e, file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        return 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
