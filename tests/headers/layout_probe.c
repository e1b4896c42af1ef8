/* Built twice, as C99 and as C11 (ZYN_PROBE names the variant), pedantic and warnings as errors,
 * so the public headers stay plain C for C hosts. */
#include "layout_probe.h"

#include <string.h>

/* Turns the public records and codes, as the C compiler sees them, into constant tables and one
   filled record that the C++ test reads at run time. PROBE puts the variant's name on the tables
   and the fill function, so both builds link into one program without clashing. Layout rows carry
   their names as text and are looked up by it, while codes are bare numbers matched by position.
   The code count has a single name, so just one build may define it. */
#define JOIN2(a, b) a##b
/* The extra step is needed because ## does not expand its operands: pasted directly, the result
   would end in the word ZYN_PROBE. Through JOIN, zyn_layout_ with ZYN_PROBE set to c99 becomes
   zyn_layout_c99. */
#define JOIN(a, b) JOIN2(a, b)
#define PROBE(name) JOIN(name, ZYN_PROBE)

#define SIZE(type) \
    { #type, sizeof(type) }
/* Adjacent literals merge, so the row's text is the type, a dot and the member path, as in
   "BusEventRecord.body.reset.time". The test uses that exact text as its key. */
#define OFFSET(type, member) \
    { #type "." #member, offsetof(type, member) }

/* A row added here needs a row of the same name in the test's kExpected, and the reverse. The null
   name must stay last, since it is what stops the reader. */
const LayoutEntry PROBE(zyn_layout_)[] = {
    SIZE(CameraInfo),
    OFFSET(CameraInfo, isColor),
    OFFSET(CameraInfo, cameraType),
    OFFSET(CameraInfo, modelName),
    OFFSET(CameraInfo, sensorDescription),
    OFFSET(CameraInfo, sensorResolution),
    OFFSET(CameraInfo, vendorName),
    OFFSET(CameraInfo, dcamVersion),
    OFFSET(CameraInfo, busIndex),
    OFFSET(CameraInfo, nodeNumber),
    OFFSET(CameraInfo, maximumSpeed),
    OFFSET(CameraInfo, asynchronousSpeed),
    OFFSET(CameraInfo, isochronousSpeed),
    SIZE(CustomImageSettings),
    OFFSET(CustomImageSettings, percent),
    OFFSET(CustomImageSettings, pixelFormat),
    SIZE(CustomImageInfo),
    OFFSET(CustomImageInfo, maxWidth),
    OFFSET(CustomImageInfo, pixelFormats),
    SIZE(CustomModeRecord),
    OFFSET(CustomModeRecord, available),
    OFFSET(CustomModeRecord, maxWidth),
    OFFSET(CustomModeRecord, packetsPerFrame),
    OFFSET(CustomModeRecord, lastPixelFormat),
    SIZE(BusEventRecord),
    OFFSET(BusEventRecord, body.reset.busNumber),
    OFFSET(BusEventRecord, body.reset.time),
    OFFSET(BusEventRecord, body.device.camera.name),
    OFFSET(BusEventRecord, body.device.camera.serialNumber),
    OFFSET(BusEventRecord, body.device.camera.busNumber),
    OFFSET(BusEventRecord, body.device.camera.nodeNumber),
    OFFSET(BusEventRecord, body.device.time),
    OFFSET(BusEventRecord, body.device.errorCode),
    OFFSET(BusEventRecord, body.image.sequenceNumber),
    OFFSET(BusEventRecord, body.image.byteCount),
    OFFSET(BusEventRecord, body.image.time),
    OFFSET(BusEventRecord, body.transfer.registerOffset),
    OFFSET(BusEventRecord, body.transfer.value),
    OFFSET(BusEventRecord, body.transfer.status),
    SIZE(ImageRecord),
    OFFSET(ImageRecord, rowIncrement),
    OFFSET(ImageRecord, opaque0),
    OFFSET(ImageRecord, opaque1),
    OFFSET(ImageRecord, data),
    OFFSET(ImageRecord, opaqueFlag),
    OFFSET(ImageRecord, pixelFormat),
    SIZE(ProcessorRegisterRequest),
    OFFSET(ProcessorRegisterRequest, valueLow),
    OFFSET(ProcessorRegisterRequest, unused),
    {NULL, 0},
};

/* Position is the only link to kCodes in the test, so insert or remove in both at the same place.
   VistrelCameraTypeUnknown is -1, and its cast makes the wrap to 0xFFFFFFFF explicit. */
const uint32_t PROBE(zyn_codes_)[] = {
    GuiOk,
    GuiFailed,
    GuiDialogFailed,
    GuiInvalidArgument,
    GuiInvalidContext,
    GuiOutOfMemory,
    GuiCameraError,
    VistrelOk,
    VistrelAlreadyStarted,
    VistrelBusTransferFailed,
    VistrelFailed,
    VistrelInvalidArgument,
    VistrelTransferFailed,
    VistrelDeviceRefused,
    VistrelIsoStopFailed,
    VistrelOutOfMemory,
    VistrelNotSupported,
    VistrelNotInitialized,
    VistrelNotStarted,
    VistrelNoResources,
    VistrelWrongCamera,
    VistrelUnknownMode,
    VistrelCustomImageRejected,
    VistrelTransferUnsupported,
    VistrelTransferTimeout,
    VistrelBufferTooSmall,
    (uint32_t)VistrelCameraTypeUnknown,
    VistrelCameraTypeOrbinax3,
    CameraPropertyTilt,
    CameraPropertyDeltaGainTop,
    CameraPropertySoftwareWhiteBalance,
    VideoMode160x120Yuv444,
    VideoModeOldFirmwareLoResZentorbal,
    VideoModeCustomImage,
    VideoModeCurrent,
    FrameRate240,
    FrameRateCustom,
    FrameRateCurrent,
    PixelFormatRaw16,
    PixelFormatUnlabelled,
    PixelFormatBgru,
    VistrelSpeedS3200,
    VistrelDeviceKindInterfaceGuid,
    BusEventWriteBlock,
};

#if ZYN_PROBE_OWNS_COUNT
/* The code table has no end marker, so its length must be exported from here, where the array's
   size is known. */
const size_t zyn_code_count = sizeof(PROBE(zyn_codes_)) / sizeof(PROBE(zyn_codes_)[0]);
#endif

void PROBE(zyn_fill_write_record_)(BusEventRecord* out) {
    /* Clears the text tails and whatever is not set below, so the caller may pass an uninitialised
       record. */
    memset(out, 0, sizeof *out);
    /* The body's variants share the same bytes; the kind tells a reader that the transfer fields
       are the ones filled. */
    out->kind = BusEventWrite;
    strcpy(out->body.transfer.camera.name, "C");
    out->body.transfer.camera.serialNumber = 7;
    out->body.transfer.camera.busNumber = 1;
    out->body.transfer.camera.nodeNumber = 2;
    out->body.transfer.registerOffset = 0xF0F00800u;
    out->body.transfer.value = 0x82000010u;
    strcpy(out->body.transfer.status, "Success");
}
