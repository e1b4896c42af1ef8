// The camera object's feature part: the IIDC standard properties (integer and absolute values), the
// trigger, the look-up table, camera power and the software trigger. It keeps no state of its own:
// every value comes from the camera's registers, read through the camera object's one register part.
#pragma once

#include <cstdint>

#include <zyn/vistrel.h>

class ZYNCameraReg;

class ZYNCameraFeatures {
  public:
    // One property's registers and display units; the table ends with identifier kEndOfTable.
    struct PropertyRecord {
        std::uint32_t id;
        char name[128];
        std::uint32_t inquiry;
        std::uint32_t control;
        std::uint32_t absolutePointer;
        char unitName[64];
        char unitAbbreviation[8];
        float scale;  // shown value = register float x scale
    };
    static constexpr std::uint32_t kEndOfTable = 0xFFFFFFFF;
    static constexpr std::uint32_t kWhiteBalance = 3;
    static constexpr std::uint32_t kTriggerMode = 12;

    // Registers outside the property table (offsets from the command register base).
    static constexpr std::uint32_t kBasicFuncInq = 0x400;
    static constexpr std::uint32_t kCameraPower = 0x610;
    static constexpr std::uint32_t kSoftwareTrigger = 0x62C;
    static constexpr std::uint32_t kSoftAsyncTrigger = 0x102C;
    static constexpr std::uint32_t kLutInquiry = 0x1A40;
    static constexpr std::uint32_t kLutOffset = 0x1A44;
    // Absolute blocks and table data sit at 0xF0000000 + 4 x a quadlet offset.
    static constexpr std::uint32_t kRegisterSpace = 0xF0000000;
    static constexpr std::uint16_t kCsrHigh = 0xFFFF;

    explicit ZYNCameraFeatures(ZYNCameraReg& reg) : reg_(reg) {}
    virtual ~ZYNCameraFeatures() = default;
    ZYNCameraFeatures(const ZYNCameraFeatures&) = delete;
    ZYNCameraFeatures& operator=(const ZYNCameraFeatures&) = delete;

    // The record of a property identifier; null when the table has none (14, and anything above 18).
    static const PropertyRecord* findProperty(std::uint32_t id);

    // Results are core error codes: 0, 8 register access failed, 9 bad argument, 19 not supported.
    // Null outputs are skipped unless a comment says otherwise.
    std::uint32_t queryProperty(std::uint32_t id, bool* present, bool* onePush, bool* readOut, bool* onOff,
                                bool* autoMode, bool* manual, std::uint32_t* min, std::uint32_t* max,
                                std::uint32_t* reserved);
    std::uint32_t getProperty(std::uint32_t id, bool* onePush, bool* onOff, bool* autoMode,
                              std::uint32_t* valueA, std::uint32_t* valueB);
    std::uint32_t setProperty(std::uint32_t id, bool onePush, bool onOff, bool autoMode, std::uint32_t valueA,
                              std::uint32_t valueB, bool broadcast);

    std::uint32_t queryPropertyAbs(std::uint32_t id, bool* present, float* min, float* max,
                                   const char** unitName, const char** unitAbbreviation);
    std::uint32_t getPropertyAbs(std::uint32_t id, float* value);  // value must not be null
    std::uint32_t setPropertyAbs(std::uint32_t id, float value, bool broadcast);

    std::uint32_t queryTrigger(bool* present, bool* readOut, bool* onOff, bool* polarity, bool* valueRead,
                               std::uint32_t* sourceMask, bool* softwareTrigger, std::uint32_t* modeMask);
    std::uint32_t getTrigger(bool* onOff, std::uint32_t* polarity, std::uint32_t* source,
                             std::uint32_t* inputValue, std::uint32_t* mode, std::uint32_t* parameter);
    std::uint32_t setTrigger(bool onOff, std::uint32_t polarity, std::uint32_t source, std::uint32_t mode,
                             std::uint32_t parameter, bool broadcast);

    std::uint32_t queryLookUpTable(bool* present, std::uint32_t* channels, bool* on, std::uint32_t* bitDepth,
                                   std::uint32_t* entries);
    std::uint32_t enableLookUpTable(bool on);
    // `values` holds one value per table entry (the entry count of queryLookUpTable); must not be null.
    std::uint32_t getLookUpTableChannel(std::uint32_t channel, std::uint32_t* values);
    std::uint32_t setLookUpTableChannel(std::uint32_t channel, const std::uint32_t* values);

    VistrelResult queryCameraPower(bool* available);
    VistrelResult getCameraPower(bool* on);
    VistrelResult setCameraPower(bool on, bool broadcast);
    VistrelResult fireSoftwareTrigger(bool broadcast);

    // Where each entry of one channel lies in the table's data block.
    struct LutGeometry {
        std::uint32_t channels = 1;     // C (a field of 0 counts as 1)
        std::uint32_t bitDepth = 0;     // b, 1..32
        std::uint32_t entries = 0;      // N
        std::uint32_t entryBytes = 0;   // E = ceil(b / 8)
        std::uint32_t rowBytes = 0;     // R = E x C
        std::uint32_t rowQuadlets = 0;  // Q = ceil(R / 4)
        bool packed = false;            // Q = 1: rows back to back
        std::uint32_t blockQuadlets = 0;
        // Byte index of the first byte of entry e of channel c, counted from the block's start.
        std::uint64_t byteOf(std::uint32_t e, std::uint32_t c) const {
            const std::uint64_t row =
                packed ? std::uint64_t(e) * rowBytes : std::uint64_t(e) * rowQuadlets * 4;
            return row + std::uint64_t(entryBytes) * c;
        }
    };
    // From the inquiry register value; 19 for a bit depth outside 1..32.
    static std::uint32_t lutGeometry(std::uint32_t inquiry, LutGeometry& g);

  protected:
    ZYNCameraReg& reg_;

  private:
    std::uint32_t readLutGeometry(std::uint32_t channel, LutGeometry& g, std::uint32_t& address);
};

namespace zyn::features {
extern const ZYNCameraFeatures::PropertyRecord kPropertyTable[];
}  // namespace zyn::features
