#!/usr/bin/env python3
"""The Python control client's commands against a panel running on the simulated laser.

Run by CTest with KORVEL_SIM, KORVEL_PANEL and KORVEL_CLIENT set; the panel runs offscreen.
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

from waiting import wait_for

CLIENT = os.environ["KORVEL_CLIENT"]
sys.path.insert(0, os.path.dirname(CLIENT))
import korvel_control  # noqa: E402


class PythonClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        ports = os.path.join(cls.dir.name, "ports")
        os.mkdir(ports)
        cls.transcript = os.path.join(cls.dir.name, "transcript.txt")
        cls.socket = os.path.join(cls.dir.name, "panel.sock")
        cls.sim = subprocess.Popen([os.environ["KORVEL_SIM"], "--link", os.path.join(ports, "COM3"),
                                    "--transcript", cls.transcript],
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        assert wait_for(lambda: os.path.exists(os.path.join(ports, "COM3")))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", KORVEL_CONTROL=cls.socket)
        cls.panel = subprocess.Popen([os.environ["KORVEL_PANEL"], "--port-dir", ports, "--auto-answer",
                                      "--poll-interval", "200"], env=env, cwd=cls.dir.name)
        assert wait_for(lambda: os.path.exists(cls.socket)), "the panel made no control socket"

    @classmethod
    def tearDownClass(cls):
        cls.panel.terminate()
        cls.panel.wait(15)
        cls.sim.terminate()
        cls.sim.wait(15)
        cls.dir.cleanup()

    def shell(self, *args):
        done = subprocess.run([sys.executable, CLIENT, "--socket", self.socket] + list(args),
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def wire(self):
        with open(self.transcript) as f:
            return [line.rstrip("\n").split(" ", 1)[1] for line in f if " " in line]

    def test_status_settings_identity(self):
        self.assertTrue(wait_for(lambda: json.loads(self.shell("status"))["time"] is not None))
        status = json.loads(self.shell("status"))
        self.assertIn("statusWord", status)
        self.assertEqual(len(status["bits"]), 14)
        self.assertEqual(json.loads(self.shell("settings"))["MaxRepRate"], 100.0)
        self.assertEqual(json.loads(self.shell("identity"))["port"], 3)

    def test_set_send_stop(self):
        result = json.loads(self.shell("set", "RepRate", "20"))
        self.assertEqual(result, {"value": 20.0, "line": ";LA:RR 20.0", "reply": "OK"})
        self.assertIn(";LA:RR 20.0", self.wire())
        self.assertEqual(json.loads(self.shell("send", ";LA:RR?"))["reply"], "20.0")
        self.assertEqual(json.loads(self.shell("stop"))["line"], ";LA:FL 0")

    def test_refusals_exit_non_zero(self):
        done = subprocess.run([sys.executable, CLIENT, "--socket", self.socket, "send", "FL 1"],
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertIn("emission-not-allowed", done.stderr)
        self.assertNotIn("FL 1", self.wire())

    def run_client(self, *args, socket_path=None):
        return subprocess.run([sys.executable, CLIENT, "--socket", socket_path or self.socket] + list(args),
                              capture_output=True, text=True, timeout=30)

    def test_errors_and_notes(self):
        # A laser's refusal is an error, with the laser's reply.
        done = self.run_client("set", "BurstCount", "1000000")
        self.assertEqual(done.returncode, 1)
        self.assertIn("refused", done.stderr)
        self.assertIn(self.socket, done.stderr)
        # NaN never leaves the client.
        before = len(self.wire())
        done = self.run_client("set", "RepRate", "NaN")
        self.assertEqual(done.returncode, 2)
        self.assertIn("NaN", done.stderr)
        with korvel_control.Panel(self.socket) as panel:
            with self.assertRaises(ValueError):
                panel.set("RepRate", float("nan"))
        self.assertNotIn("nan", " ".join(self.wire()[before:]).lower())
        # A value the control cannot hold is brought to what it can, and the client says so.
        done = self.run_client("set", "RepRate", "12.345")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(json.loads(done.stdout)["value"], 12.3)
        self.assertIn("note: RepRate is 12.3, not 12.345", done.stderr)
        # A socket nobody serves is named in the error.
        missing = os.path.join(self.dir.name, "nobody.sock")
        done = self.run_client("status", socket_path=missing)
        self.assertEqual(done.returncode, 2)
        self.assertIn(missing, done.stderr)

    def test_watch_prints_polls(self):
        lines = self.shell("watch", "--count", "2").splitlines()
        self.assertEqual(len(lines), 2)
        self.assertTrue(all(json.loads(l)["event"] == "poll" for l in lines))

    def test_module(self):
        with korvel_control.Panel(self.socket) as panel:
            self.assertEqual(panel.set("DiodeCurrent", 5)["line"], ";LA:DC 05.00")
            with self.assertRaises(korvel_control.PanelError) as refused:
                panel.set("Wavelength", 3)
            self.assertEqual(refused.exception.code, "unknown-setting")
            panel.subscribe("line")
            shown = panel.set("RepRate", 15)["value"]
            self.assertEqual(shown, 15.0)
            after = panel.next_poll()
            self.assertEqual(after["event"], "poll")
            self.assertEqual(panel.settings()["RepRate"], 15.0)
            # The line events that came meanwhile are kept.
            self.assertEqual(panel.next_event()["event"], "line")
            self.assertIn("bankVoltage", panel.status())


class HeadlessPromptTest(unittest.TestCase):
    """A headless panel whose loss box waits: watch shows it, prompts lists it, answer closes it."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        ports = os.path.join(self.dir.name, "ports")
        os.mkdir(ports)
        self.socket = os.path.join(self.dir.name, "panel.sock")
        self.sim = subprocess.Popen([os.environ["KORVEL_SIM"], "--link", os.path.join(ports, "COM3")],
                                    stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        assert wait_for(lambda: os.path.exists(os.path.join(ports, "COM3")))
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        self.panel = subprocess.Popen([os.environ["KORVEL_PANEL"], "--headless", "--port-dir", ports,
                                       "--control", self.socket, "--poll-interval", "200"],
                                      env=env, cwd=self.dir.name, stderr=subprocess.DEVNULL)
        assert wait_for(lambda: os.path.exists(self.socket)), "the panel made no control socket"

    def tearDown(self):
        for process in (self.panel, self.sim):
            process.terminate()
            process.wait(15)
        self.dir.cleanup()

    def client(self, *args):
        return [sys.executable, CLIENT, "--socket", self.socket] + list(args)

    def test_watch_prompts_answer(self):
        watch = subprocess.Popen(self.client("watch", "--count", "1000"), stdout=subprocess.PIPE, text=True)
        try:
            # Silent once the panel polls, so that start-up found the laser.
            self.assertEqual(json.loads(watch.stdout.readline())["event"], "poll")
            self.sim.stdin.write(b"fault silent on\n")
            self.sim.stdin.flush()
            opened = None
            for line in watch.stdout:
                event = json.loads(line)
                if event["event"] == "prompt":
                    opened = event
                    break
            self.assertEqual(opened["state"], "open")
            self.assertEqual(opened["text"], "Communications lost. Restart?")
            self.sim.stdin.write(b"fault silent off\n")
            self.sim.stdin.flush()
            listed = json.loads(subprocess.run(self.client("prompts"), capture_output=True, text=True,
                                               timeout=30).stdout)
            self.assertEqual([p["id"] for p in listed], [opened["id"]])
            done = subprocess.run(self.client("answer", str(opened["id"]), "Ignore"), capture_output=True,
                                  text=True, timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            for line in watch.stdout:
                event = json.loads(line)
                if event["event"] == "prompt":
                    self.assertEqual((event["state"], event["how"], event["by"]), ("closed", "Ignore", "client"))
                    break
            # Answered twice: the prompt is gone, and the client says so with exit status 1.
            again = subprocess.run(self.client("answer", str(opened["id"]), "Ignore"), capture_output=True,
                                   text=True, timeout=30)
            self.assertEqual(again.returncode, 1)
            self.assertIn("no-such-prompt", again.stderr)
        finally:
            watch.terminate()
            watch.wait(15)


if __name__ == "__main__":
    unittest.main(verbosity=2)
