"""The settings and graph windows of a camera. The GUI library runs them on a thread of its own, so
a script needs no event loop: each call waits for the window thread's answer."""
from __future__ import annotations

import ctypes
from typing import TYPE_CHECKING

from . import _lib
from .errors import check_gui

if TYPE_CHECKING:
    from .camera import Camera
    from .stream import Frame


class Windows:
    """One GUI context bound to a camera: :meth:`show_settings`, :meth:`show_graph`,
    :meth:`update_graph`. Closed with its camera."""

    def __init__(self, camera: "Camera"):
        self._camera = camera
        gui = ctypes.c_void_p()
        check_gui("zyncamguiCreateContext", _lib.gui().zyncamguiCreateContext(ctypes.byref(gui)))
        self._gui = gui
        # The windows' owner: no native window of the host's (0), a stand-in the library makes.
        self._parent = ctypes.c_void_p()
        try:
            check_gui("zyncamguiAttachNativeWindow",
                      _lib.gui().zyncamguiAttachNativeWindow(gui, 0, ctypes.byref(self._parent)))
        except BaseException:
            _lib.gui().zyncamguiDestroyContext(gui)
            raise
        self._settings = False
        self._graph = False

    def _state(self, function) -> bool:
        shown = ctypes.c_uint32()
        check_gui(function.__name__, function(self._gui, ctypes.byref(shown)))
        return bool(shown.value)

    @property
    def settings_shown(self) -> bool:
        return self._state(_lib.gui().zyncamguiGetSettingsWindowState)

    @property
    def graph_shown(self) -> bool:
        return self._state(_lib.gui().zyncamguiGetGraphWindowState)

    def show_settings(self) -> "Windows":
        """Opens the settings window (made at the first call)."""
        lib = _lib.gui()
        if not self._settings:
            check_gui("zyncamguiCreateSettingsDialog",
                      lib.zyncamguiCreateSettingsDialog(self._gui, 0, self._camera._ctx()))
            self._settings = True
        if not self.settings_shown:
            check_gui("zyncamguiToggleSettingsWindowState", lib.zyncamguiToggleSettingsWindowState(self._gui, self._parent))
        return self

    def show_graph(self) -> "Windows":
        """Opens the graph window (histogram, row and column profiles)."""
        lib = _lib.gui()
        if not self._graph:
            check_gui("zyncamguiCreateGraphWindow", lib.zyncamguiCreateGraphWindow(self._gui))
            self._graph = True
        if not self.graph_shown:
            check_gui("zyncamguiToggleGraphWindowState", lib.zyncamguiToggleGraphWindowState(self._gui, self._parent))
        return self

    def update_graph(self, frame: "Frame") -> None:
        """Hands a frame to the graph window (which copies what it draws)."""
        if not self._graph:
            self.show_graph()
        check_gui("zyncamguiUpdateGraphWindowImage", _lib.gui().zyncamguiUpdateGraphWindowImage(
            self._gui, self._camera._ctx(), ctypes.byref(frame.record())))

    def close(self) -> None:
        """Closes the windows and the GUI context."""
        if self._gui is None:
            return
        gui, self._gui = self._gui, None
        _lib.gui().zyncamguiDestroyContext(gui)

    def __enter__(self) -> "Windows":
        return self

    def __exit__(self, *exc) -> None:
        self.close()
