# Listing, opening, features and errors.
import pytest

import zynvistrel
from conftest import COLOUR, MONO


def test_the_bus_lists_both_cameras_with_their_identity():
    found = {c.serial: c for c in zynvistrel.cameras()}
    assert set(found) == {COLOUR, MONO}
    colour, mono = found[COLOUR], found[MONO]
    assert colour.color and not mono.color
    assert colour.index == 0 and mono.index == 1
    assert colour.guid is not None and colour.guid != mono.guid
    assert colour.vendor and colour.model and colour.speed.startswith("S")
    assert colour.node != mono.node


def test_a_camera_opens_by_serial_or_index_and_closes_what_it_opened():
    with zynvistrel.Camera(MONO) as cam:
        assert cam.info.index == 1 and cam.info.guid is not None
    with zynvistrel.Camera(index=1) as cam:
        assert cam.serial == MONO
        s = cam.stream().start()
        events = cam.events()
    assert not s.running
    with pytest.raises(zynvistrel.NotInitialized):
        cam.brightness.value
    events.close()  # once more: nothing to do
    with pytest.raises(zynvistrel.Error) as raised:
        zynvistrel.Camera(999)
    assert raised.value.code != 0 and raised.value.name in str(raised.value)
    with pytest.raises(zynvistrel.InvalidArgument):
        zynvistrel.Camera()


def test_errors_carry_name_meaning_and_number():
    e = zynvistrel.InvalidArgument("somewhere")
    assert (e.code, e.name) == (9, "InvalidArgument")
    assert "out of range" in e.meaning and "code 9" in str(e)
    assert isinstance(e, ValueError) and isinstance(e, zynvistrel.Error)
    assert issubclass(zynvistrel.TransferTimeout, TimeoutError)
    assert zynvistrel.errors.error_class(77)("x").code == 77  # a code no table names


def test_a_plain_feature_reads_sets_and_refuses_values_out_of_range(colour):
    b = colour.brightness
    assert colour.feature("Brightness") is b and colour.feature(0) is b
    lo, hi = b.range
    b.value = 80
    assert b.value == 80 and not b.auto
    for bad in (hi + 1, lo - 1, "80", True):
        with pytest.raises(zynvistrel.InvalidArgument):
            b.value = bad
    assert b.value == 80
    with pytest.raises(zynvistrel.InvalidArgument, match="no property"):
        colour.feature("brightnes")
    with pytest.raises(AttributeError):
        colour.brightnes


@pytest.mark.parametrize("name", ["shutter", "gain"])
def test_auto_switches_and_a_value_turns_it_manual(colour, name):
    f = colour.feature(name)
    assert f.offers["auto"]
    f.auto = True
    assert f.auto
    f.value = f.range.min
    assert not f.auto and f.value == f.range.min


def test_absolute_values_have_their_unit_and_range(colour):
    shutter = colour.shutter
    assert shutter.has_absolute and shutter.unit == "ms"
    lo, hi = shutter.absolute_range
    shutter.absolute = (lo + hi) / 2
    assert shutter.absolute == pytest.approx((lo + hi) / 2, rel=0.05)
    with pytest.raises(zynvistrel.InvalidArgument, match="ms"):
        shutter.absolute = hi * 2


def test_on_off_and_one_push(colour):
    switchable = [f for f in colour.features.values() if f.offers["on_off"]]
    assert switchable
    f = switchable[0]
    f.on = False
    assert not f.on
    f.on = True
    assert f.on
    wb = colour.white_balance
    assert wb.offers["one_push"]
    wb.one_push()  # the camera runs it and clears the flag


def test_white_balance_is_a_pair(colour):
    wb = colour.white_balance
    wb.value = (300, 700)
    assert wb.value == (300, 700) and (wb.blue, wb.red) == (300, 700)
    for bad in (300, (300,), (300, 5000)):
        with pytest.raises(zynvistrel.InvalidArgument):
            wb.value = bad


def test_a_feature_the_camera_lacks(mono):
    missing = [name for name in ("hue", "saturation", "sharpness") if not mono.feature(name).present]
    assert missing
    with pytest.raises(zynvistrel.NotSupported):
        mono.feature(missing[0]).value = 1


def test_registers_read_and_write(colour):
    colour.brightness.value = 33
    assert colour.read(0x800) & 0xFFF == 33
    colour.write(0x800, (colour.read(0x800) & ~0xFFF) | 44)
    assert colour.brightness.value == 44
    with pytest.raises(zynvistrel.InvalidArgument):
        colour.write(0x800, -1)


def test_a_second_process_sees_a_setting_made_by_the_first(colour):
    from conftest import python
    colour.brightness.value = 77
    child = python(f"import zynvistrel\nwith zynvistrel.Camera({COLOUR}) as c:\n"
                   f"    print(c.brightness.value)\n    c.brightness.value = 55\n")
    out, err = child.communicate(timeout=60)
    assert child.returncode == 0, err
    assert out.split() == ["77"]
    assert colour.brightness.value == 55
