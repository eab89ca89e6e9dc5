"""Waiting for a condition in the Python tests, in place of fixed sleeps."""

import time


def wait_for(condition, seconds=15.0):
    """Polls condition every 50 ms until it holds (True) or the time is up (False)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False
