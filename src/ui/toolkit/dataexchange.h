// Moves values between a window's controls and its members, one call per control in doDataExchange.
// Saving reads controls into members; loading writes members into controls (firing what setting those
// controls from code fires). Reading is lenient: a number that does not parse reads as the leading
// digits it has, or 0; nothing is ever shown to the user. A control the window lacks leaves the
// member as it is.
#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

class Window;

class DataExchange {
  public:
    DataExchange(Window& window, bool saving) : window_(window), saving_(saving) {}

    bool saving() const { return saving_; }

    void text(int id, std::string& value);
    void integer(int id, int& value);                    // decimal
    void unsignedInteger(int id, std::uint32_t& value);  // decimal, or hexadecimal after 0x
    void real(int id, double& value);
    void check(int id, bool& value);
    // value: index of the checked button among the radio group that starts at firstId, -1 for none.
    void radio(int firstId, int& value);
    void comboIndex(int id, int& value);
    void sliderPosition(int id, int& value);

    static long long parseInteger(const std::string& text);  // lenient, as above
    static double parseReal(const std::string& text);

  private:
    Window& window_;
    bool saving_;
};

}  // namespace toolkit
