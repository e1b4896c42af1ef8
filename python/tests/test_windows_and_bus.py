# The settings and graph windows (offscreen), bus events and the simulated bus.
import queue

import pytest

import zynvistrel
from conftest import MONO


def test_the_settings_and_graph_windows_open_and_take_frames(mono):
    gui = mono.show_settings()
    assert gui.settings_shown
    gui.show_graph()
    assert gui.graph_shown
    with mono.stream() as s:
        for _ in range(3):
            gui.update_graph(s.grab(2))
    mono.close()  # takes the windows down with it


def test_the_simulated_bus_unplugs_and_replugs_and_events_tell(mono):
    assert {c.serial: c.plugged for c in zynvistrel.sim.status()}[MONO]
    heard = queue.Queue()
    with mono.events() as events, mono.events(callback=heard.put):
        zynvistrel.sim.unplug(MONO)
        try:
            assert not {c.serial: c.plugged for c in zynvistrel.sim.status()}[MONO]
            kinds = set()
            while "removal" not in kinds:
                kinds.add(events.get(timeout=10).kind)
            assert MONO not in [c.serial for c in zynvistrel.cameras()]
        finally:
            zynvistrel.sim.replug(MONO)
        while heard.get(timeout=10).kind != "arrival":
            pass
    assert MONO in [c.serial for c in zynvistrel.cameras()]
    with pytest.raises(zynvistrel.sim.SimError, match="already plugged"):
        zynvistrel.sim.replug(MONO)
