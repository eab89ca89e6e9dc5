#!/usr/bin/env python3
"""The manual pages' examples, typed line by line into an interactive shell on a terminal of
its own, as a user would: background jobs must keep running (a job that reads the terminal
would stop), and the panel must reach the simulated laser.

Run by CTest with KORVEL_SIM, KORVEL_PANEL, KORVEL_CLIENT and KORVEL_SOURCE_DIR set; the panel
runs offscreen. Paths under /tmp/ in an example are moved into a scratch folder.
"""

import glob
import os
import pty
import re
import select
import signal
import socket
import sys
import tempfile
import unittest

from waiting import wait_for

PROMPT = "example$ "



def examples():
    """Each manual page's EXAMPLE block as the lines a user types."""
    found = {}
    for page in sorted(glob.glob(os.path.join(os.environ["KORVEL_SOURCE_DIR"], "packaging", "*.1"))):
        with open(page, encoding="utf-8") as f:
            text = f.read()
        block = re.search(r"^\.SH EXAMPLE\n.*?^\.nf\n(.*?)^\.fi$", text, re.M | re.S)
        if block:
            found[os.path.basename(page)] = [line.replace("\\-", "-") for line in block.group(1).splitlines()]
    return found


class Terminal:
    """An interactive bash on a pseudo-terminal, with job control, as in a terminal window."""

    def __init__(self, env):
        self.out = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)
        assert self.wait_prompt(), self.text()

    def read(self):
        while select.select([self.fd], [], [], 0)[0]:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                return
            if not chunk:
                return
            self.out += chunk

    def text(self):
        self.read()
        return self.out.decode(errors="replace")

    def type(self, line):
        self.mark = len(self.out)
        os.write(self.fd, line.encode() + b"\n")

    def wait_prompt(self):
        start = len(self.out)
        return wait_for(lambda: PROMPT.encode() in (self.read(), self.out[start:])[1])

    def since_typed(self):
        self.read()
        return self.out[self.mark:].decode(errors="replace")

    def foreground(self):
        return os.tcgetpgrp(self.fd)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def state(pid):
    """The process state letter from /proc: R, S, T (stopped) ..."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def identity(path):
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(5)
        s.connect(path)
        s.sendall(b'{"id": 1, "method": "identity"}\n')
        return s.makefile().readline()


class ManExamplesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        bin_dir = os.path.join(self.dir.name, "bin")
        os.mkdir(bin_dir)
        client = os.environ["KORVEL_CLIENT"]
        for name, target in (("korvel-sim", os.environ["KORVEL_SIM"]), ("korvel-panel", os.environ["KORVEL_PANEL"]),
                             ("korvel-control", os.path.join(os.path.dirname(client), "korvel-control"))):
            os.symlink(target, os.path.join(bin_dir, name))
        self.env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], PYTHONPATH=os.path.dirname(client),
                        PS1=PROMPT, HISTFILE="/dev/null", TERM="dumb")
        self.env.pop("KORVEL_PORT_DIR", None)
        self.env.pop("KORVEL_CONTROL", None)

    def tearDown(self):
        self.dir.cleanup()

    def scratch(self, line):
        return line.replace("/tmp/", self.dir.name + "/")

    def test_every_example_works_as_typed(self):
        found = examples()
        self.assertEqual(sorted(found), ["korvel-control.1", "korvel-panel.1", "korvel-sim.1"])
        for page, lines in found.items():
            with self.subTest(page=page):
                self.run_example(lines)

    def run_example(self, lines):
        term = Terminal(self.env)
        try:
            device = None
            for typed in lines:
                line = self.scratch(typed)
                term.type(line)
                link = re.search(r"--link (\S+)", line)
                control = re.search(r"--control (\S+)", line)
                if link:
                    self.assertTrue(wait_for(lambda: os.path.islink(link.group(1))), term.text())
                    device = os.readlink(link.group(1))
                if line.startswith("korvel-panel") and control:
                    # The panel has found the laser when its socket names the model.
                    self.assertTrue(wait_for(lambda: os.path.exists(control.group(1))), term.text())
                    self.assertTrue(wait_for(lambda: "Korvel" in identity(control.group(1))), term.text())
                elif line.startswith("korvel-panel"):
                    self.assertTrue(wait_for(lambda: self.holds(term.foreground(), device)), term.text())
                if line.startswith("korvel-control"):
                    self.assertTrue(term.wait_prompt(), term.text())
                    self.assertIn('"model"', term.since_typed())
            # A panel left in the foreground ends as a closing request would end it.
            if not lines[-1].endswith("&") and not lines[-1].startswith("korvel-control"):
                os.killpg(term.foreground(), signal.SIGTERM)
                self.assertTrue(term.wait_prompt(), term.text())
            term.type("jobs -l")
            self.assertTrue(term.wait_prompt(), term.text())
            jobs = term.since_typed()
            self.assertNotIn("Stopped", jobs)
            pids = [int(p) for p in re.findall(r"^\[\d+\][+-]?\s+(\d+) Running", jobs, re.M)]
            self.assertEqual(len(pids), sum(1 for line in lines if line.endswith("&")), jobs)
            for pid in pids:
                self.assertNotEqual(state(pid), "T", jobs)
            term.type("kill %s; wait" % " ".join("%%%d" % (i + 1) for i in range(len(pids))))
            self.assertTrue(term.wait_prompt(), term.text())
        finally:
            term.close()

    @staticmethod
    def holds(pgrp, device):
        """Whether a process of the group pgrp has device open."""
        for fd_dir in glob.glob("/proc/[0-9]*/fd"):
            pid = int(fd_dir.split("/")[2])
            try:
                if os.getpgid(pid) != pgrp:
                    continue
                if any(os.readlink(os.path.join(fd_dir, fd)) == device for fd in os.listdir(fd_dir)):
                    return True
            except OSError:
                continue
        return False


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ["-v"])
