/**
 * @file vistrel.h
 * The camera SDK's C boundary (libzynvistrel.so).
 *
 * The camera context handle, the core error codes, the records that cross the boundary (camera
 * identity, custom image settings and information, custom mode record, bus event record, image
 * record, processor register request), the identifiers the operations take (properties, video
 * modes, frame rates, pixel formats, speeds, device kinds, camera types), and every vistrel*
 * operation. C99, C11 and C++ compile it alike. Layouts are fixed (64-bit, little-endian) and
 * checked at compile time at the end of this file, because hosts, other processes and stored logs
 * rely on them byte for byte.
 */
#ifndef ZYN_VISTREL_H
#define ZYN_VISTREL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
/** Marks the exported operations: symbol visibility is hidden by default, only the C operations are
 * exported from libzynvistrel.so. */
#define ZYN_VISTREL_API __attribute__((visibility("default")))
#else
/** Marks the exported operations (no attribute where the compiler has no visibility control). */
#define ZYN_VISTREL_API
#endif

#if defined(__cplusplus)
/** A compile-time check usable from C99, C11 and C++: the build stops with msg when cond is false. The
 * headers use it for their layout checks; hosts may use it too. */
#define ZYN_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
/** A compile-time check (C11 form): the build stops with msg when cond is false. */
#define ZYN_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
/** Pastes two tokens together (the C99 form of ZYN_STATIC_ASSERT; internal). */
#define ZYN_STATIC_ASSERT_JOIN2(a, b) a##b
/** Pastes two tokens after expanding them (the C99 form of ZYN_STATIC_ASSERT; internal). */
#define ZYN_STATIC_ASSERT_JOIN(a, b) ZYN_STATIC_ASSERT_JOIN2(a, b)
#if defined(__COUNTER__)
/** A compile-time check (C99 form). C99 has no static assertion: a negative array size stops the build
 * instead. The counter keeps the names apart across headers, where line numbers may coincide. */
#define ZYN_STATIC_ASSERT(cond, msg) \
    typedef char ZYN_STATIC_ASSERT_JOIN(zyn_static_assert_, __COUNTER__)[(cond) ? 1 : -1]
#else
/** A compile-time check (C99 form without a counter): named by its line. */
#define ZYN_STATIC_ASSERT(cond, msg) \
    typedef char ZYN_STATIC_ASSERT_JOIN(zyn_static_assert_line_, __LINE__)[(cond) ? 1 : -1]
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------- */
/* Camera context                                                                                 */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup context
 * @{ */

/** The camera context: created by the SDK, opaque to hosts, defined inside the core. */
typedef struct ZYNCameraContext ZYNCameraContext;

/** Context kind: which cameras a context accepts. */
enum VistrelContextKind {
    VistrelContextKindStereo = 0,  /**< the stereo camera family's SDK */
    VistrelContextKindVistrel = 1, /**< this SDK */
    VistrelContextKindSpherical = 2 /**< the spherical camera family's SDK; any other value: every camera */
};

/* ---------------------------------------------------------------------------------------------- */
/* Error codes: the 32-bit result of every vistrel* operation                                     */
/* ---------------------------------------------------------------------------------------------- */

/** The result of every vistrel* operation: 0 (VistrelOk) or a code of enum VistrelErrorCode. */
typedef uint32_t VistrelResult;

/** The codes a VistrelResult carries. */
enum VistrelErrorCode {
    VistrelOk = 0, /**< success */
    VistrelAlreadyStarted = 2,    /**< the context's stream runs; refused while it runs */
    VistrelBusTransferFailed = 5, /**< a block transfer, or a register write during stream start, failed */
    VistrelFailed = 8, /**< register access or driver request failed, no camera, inconsistent state */
    VistrelInvalidArgument = 9, /**< null out-pointer, index or value out of range, unknown property */
    VistrelTransferFailed = 12, /**< an image transfer could not be submitted or waited for */
    VistrelDeviceRefused = 13,  /**< the driver or device refused a request */
    VistrelIsoStopFailed = 14,  /**< a start could not write 0 to ISO_EN first (never from a stop) */
    VistrelOutOfMemory = 15,    /**< image buffers do not fit or could not be allocated */
    VistrelNotSupported = 19,   /**< the camera lacks the feature, or broadcast on a device of kind 4 */
    VistrelNotInitialized = 20, /**< the context has no camera bound */
    VistrelNotStarted = 21,     /**< stop asked of a context that is not started */
    VistrelNoResources = 22,    /**< the driver is out of resources, or the mode has no frame size */
    VistrelWrongCamera = 23, /**< camera does not suit the context kind (at binding), or cannot stream */
    VistrelUnknownMode = 24, /**< video mode, frame rate or pixel format not in the tables or not offered */
    VistrelCustomImageRejected = 25, /**< the camera flagged the custom image values as invalid */
    VistrelTransferUnsupported = 28, /**< the driver does not support the buffer request */
    VistrelTransferTimeout = 29,     /**< a block transfer timed out in the driver, or a grab's wait */
    VistrelBufferTooSmall = 31       /**< a caller's array is too small; the needed count is returned */
};

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Speeds, device kinds, camera types                                                             */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup cameras
 * @{ */

/** Speed values (not codes): what contexts, camera objects and identity records carry. */
enum VistrelBusSpeed {
    VistrelSpeedS100 = 1, /**< S100, 100 Mbit/s */
    VistrelSpeedS200 = 2, /**< S200, 200 Mbit/s */
    VistrelSpeedS400 = 4, /**< S400, 400 Mbit/s */
    VistrelSpeedS800 = 8, /**< S800, 800 Mbit/s (1394b) */
    VistrelSpeedS1600 = 16, /**< S1600, 1600 Mbit/s (1394b) */
    VistrelSpeedS3200 = 32 /**< S3200, 3200 Mbit/s (1394b) */
};

/** The kind of driver device that serves a camera, one per device interface class. */
enum VistrelDeviceKind {
    VistrelDeviceKindCamera1394 = 0,    /**< the maker's first 1394 camera interface class */
    VistrelDeviceKindImageDevice = 1,   /**< the system's image device class */
    VistrelDeviceKindCamera1394Alt = 2, /**< the maker's second 1394 camera interface class */
    VistrelDeviceKindAdapter1394b = 3,  /**< the maker's 1394b adapter: every camera behind it, by node */
    VistrelDeviceKindUsb = 4,           /**< the maker's USB camera interface class */
    VistrelDeviceKindInterfaceGuid = 5  /**< the bus driver's own device interface class */
};
/** The number of device kinds (enum VistrelDeviceKind). */
#define VISTREL_DEVICE_KIND_COUNT 6u

/** Camera type codes of the identity record (the model family the system branches on). */
enum VistrelCameraType {
    VistrelCameraTypeUnknown = -1, /**< not a camera of a known family */
    VistrelCameraTypeTrivantel = 0, /**< the Trivantel family */
    VistrelCameraTypeLumetra = 1, /**< the Lumetra family */
    VistrelCameraTypeTessaline = 2, /**< the Tessaline family */
    VistrelCameraTypeIxo = 3, /**< the Ixo family */
    VistrelCameraTypeOrbinax = 4, /**< the Orbinax family */
    VistrelCameraTypeZentorbal = 5, /**< the Zentorbal family */
    VistrelCameraTypeKarvodan = 6, /**< the Karvodan family */
    VistrelCameraTypeMarzeno = 7, /**< the Marzeno family */
    VistrelCameraTypeOrna = 8, /**< the Orna family */
    VistrelCameraTypeTessalineExpress = 9, /**< the Tessaline Express family */
    VistrelCameraTypeBravelinto = 10, /**< the Bravelinto family */
    VistrelCameraTypeTrivantelII = 11, /**< the Trivantel II family */
    VistrelCameraTypeTessaline2 = 12, /**< the Tessaline 2 family */
    VistrelCameraTypeOrna2 = 13, /**< the Orna 2 family */
    VistrelCameraTypeLumetraMV = 14, /**< the Lumetra MV family */
    VistrelCameraTypeZentorbal2 = 15, /**< the Zentorbal 2 family */
    VistrelCameraTypeZentorbal3 = 16, /**< also the Zentorbal QV3 */
    VistrelCameraTypeBrevanthium = 17, /**< the Brevanthium family */
    VistrelCameraTypeOrbinax3 = 18 /**< the Orbinax 3 family */
};

/* ---------------------------------------------------------------------------------------------- */
/* Camera identity record                                                                         */
/* ---------------------------------------------------------------------------------------------- */

/** The size of every text field of CameraInfo, NUL included. */
#define VISTREL_CAMERA_TEXT_SIZE 512u

/** Filled by vistrelGetCameraInfo; vistrelEnumerateCameras fills arrays of it. Texts are
 * NUL-terminated and zero-filled to their full size. */
typedef struct CameraInfo {
    uint32_t serialNumber; /**< the camera's serial number */
    bool isColor; /**< true for a colour sensor */
    int32_t cameraType; /**< enum VistrelCameraType */
    char modelName[VISTREL_CAMERA_TEXT_SIZE]; /**< model name, e.g. "Brevanthium BRV-20S4C" */
    char sensorDescription[VISTREL_CAMERA_TEXT_SIZE]; /**< long form, e.g. part, format, pixels, technology */
    char sensorResolution[VISTREL_CAMERA_TEXT_SIZE];  /**< pixel size only, e.g. "640x480" */
    char vendorName[VISTREL_CAMERA_TEXT_SIZE]; /**< vendor name */
    uint32_t dcamVersion;  /**< IIDC version x 100: 104, 120, 130, 131, 132 or 0 */
    int32_t busIndex;      /**< host adapter index; -1 when not found */
    uint32_t nodeNumber;   /**< low 6 bits of the node identifier (0 to 63) */
    uint32_t maximumSpeed; /**< speed values (enum VistrelBusSpeed) */
    uint32_t asynchronousSpeed; /**< speed of asynchronous transfers (enum VistrelBusSpeed) */
    uint32_t isochronousSpeed; /**< speed of isochronous streaming (enum VistrelBusSpeed) */
} CameraInfo;

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Property identifiers                                                                           */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup features
 * @{ */

/** 0 to 18: IIDC features; 19 to 24: the maker's special properties; 25: the software white balance
 * kept in the context. 14 has no entry: every operation on it fails. */
typedef uint32_t CameraProperty;

/** The property identifiers (CameraProperty values). */
enum VistrelCameraProperty {
    CameraPropertyBrightness = 0, /**< IIDC BRIGHTNESS */
    CameraPropertyAutoExposure = 1, /**< IIDC AUTO_EXPOSURE */
    CameraPropertySharpness = 2, /**< IIDC SHARPNESS */
    CameraPropertyWhiteBalance = 3, /**< IIDC WHITE_BALANCE: valueA red/V (low 12 bits), valueB blue/U */
    CameraPropertyHue = 4, /**< IIDC HUE */
    CameraPropertySaturation = 5, /**< IIDC SATURATION */
    CameraPropertyGamma = 6, /**< IIDC GAMMA */
    CameraPropertyShutter = 7, /**< IIDC SHUTTER */
    CameraPropertyGain = 8, /**< IIDC GAIN */
    CameraPropertyIris = 9, /**< IIDC IRIS */
    CameraPropertyFocus = 10, /**< IIDC FOCUS */
    CameraPropertyTemperature = 11, /**< IIDC TEMPERATURE */
    CameraPropertyTriggerMode = 12, /**< IIDC TRIGGER_MODE (see also vistrelGetTrigger) */
    CameraPropertyTriggerDelay = 13, /**< IIDC TRIGGER_DELAY */
    CameraPropertyFrameRate = 15, /**< IIDC FRAME_RATE */
    CameraPropertyZoom = 16, /**< IIDC ZOOM */
    CameraPropertyPan = 17, /**< IIDC PAN */
    CameraPropertyTilt = 18, /**< IIDC TILT */
    CameraPropertyDeltaGainTop = 19, /**< the maker's gain difference of the top sensor half */
    CameraPropertyDeltaGainLeft = 20, /**< the maker's gain difference of the left sensor half */
    CameraPropertyAutoGainLow = 21, /**< the maker's lower limit of automatic gain */
    CameraPropertyAutoGainHigh = 22, /**< the maker's upper limit of automatic gain */
    CameraPropertyAutoShutterLow = 23, /**< the maker's lower limit of automatic shutter */
    CameraPropertyAutoShutterHigh = 24, /**< the maker's upper limit of automatic shutter */
    CameraPropertySoftwareWhiteBalance = 25 /**< the context's own red and blue gains, 0 to 200 each
                                                 (valueA red, valueB blue); above 200 gives 9 */
};
/** The number of property identifiers (0 to 25). */
#define VISTREL_PROPERTY_COUNT 26u

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Video modes and frame rates                                                                    */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup modes
 * @{ */

/** A video mode (enum VistrelVideoMode). */
typedef uint32_t VideoMode;

/** The video modes: IIDC formats 0 to 2, their modes, and the custom image modes. */
enum VistrelVideoMode {
    VideoMode160x120Yuv444 = 10000, /**< "160 x 120 YUV444": IIDC format 0, mode 0 */
    VideoMode320x240Yuv422 = 10001, /**< "320 x 240 YUV 422": IIDC format 0, mode 1 */
    VideoMode640x480Yuv411 = 10002, /**< "640 x 480 YUV 411": IIDC format 0, mode 2 */
    VideoMode640x480Yuv422 = 10003, /**< "640 x 480 YUV 422": IIDC format 0, mode 3 */
    VideoMode640x480Rgb = 10004, /**< "640 x 480 RGB": IIDC format 0, mode 4 */
    VideoMode640x480Y8 = 10005, /**< "640 x 480 Y8": IIDC format 0, mode 5 */
    VideoMode640x480Y16 = 10006, /**< "640 x 480 Y16": IIDC format 0, mode 6 */
    VideoMode800x600Yuv422 = 10007, /**< "800 x 600 YUV422": IIDC format 1, mode 0 */
    VideoMode800x600Rgb = 10008, /**< "800 x 600 RGB": IIDC format 1, mode 1 */
    VideoMode800x600Y8 = 10009, /**< "800 x 600 Y8": IIDC format 1, mode 2 */
    VideoMode800x600Y16 = 10010, /**< "800 x 600 Y16": IIDC format 1, mode 6 */
    VideoMode1024x768Yuv422 = 10011, /**< "1024 x 768 YUV422": IIDC format 1, mode 3 */
    VideoMode1024x768Rgb = 10012, /**< "1024 x 768 RGB": IIDC format 1, mode 4 */
    VideoMode1024x768Y8 = 10013, /**< "1024 x 768 Y8": IIDC format 1, mode 5 */
    VideoMode1024x768Y16 = 10014, /**< "1024 x 768 Y16": IIDC format 1, mode 7 */
    VideoMode1280x960Yuv422 = 10015, /**< "1280 x 960 YUV422": IIDC format 2, mode 0 */
    VideoMode1280x960Rgb = 10016, /**< "1280 x 960 RGB": IIDC format 2, mode 1 */
    VideoMode1280x960Y8 = 10017, /**< "1280 x 960 Y8": IIDC format 2, mode 2 */
    VideoMode1280x960Y16 = 10018, /**< "1280 x 960 Y16": IIDC format 2, mode 6 */
    VideoMode1600x1200Yuv422 = 10019, /**< "1600 x 1200 YUV422": IIDC format 2, mode 3 */
    VideoMode1600x1200Rgb = 10020, /**< "1600 x 1200 RGB": IIDC format 2, mode 4 */
    VideoMode1600x1200Y8 = 10021, /**< "1600 x 1200 Y8": IIDC format 2, mode 5 */
    VideoMode1600x1200Y16 = 10022, /**< "1600 x 1200 Y16": IIDC format 2, mode 7 */
    VideoModeOrbinax1024x768 = 10023, /**< "Orbinax 1024 x 768": the maker's format 5, mode 0 */
    VideoModeOrbinax512x384 = 10024, /**< "Orbinax 512 x 384": the maker's format 5, mode 2 */
    VideoModeOrbinax256x192 = 10025, /**< "Orbinax 256 x 192": the maker's format 5, mode 3 */
    VideoModeOrbinax128x96 = 10026, /**< "Orbinax 128 x 96": the maker's format 5, mode 4 */
    VideoModeOldFirmwareLoResZentorbal = 10027, /**< "Old Firmware LoRes Zentorbal": format 5, mode 1 */
    VideoModeCustomImage = 10100, /**< Format 7 */
    VideoModeCurrent = 10101      /**< the mode that is set now (accepted by some operations) */
};

/** A frame rate index (enum VistrelFrameRate). */
typedef uint32_t FrameRate;

/** Frame rate indices: the IIDC register value of index r (0 to 7) is r << 29. */
enum VistrelFrameRate {
    FrameRate1_875 = 0, /**< 1.875 frames/s */
    FrameRate3_75 = 1, /**< 3.75 frames/s */
    FrameRate7_5 = 2, /**< 7.5 frames/s */
    FrameRate15 = 3, /**< 15 frames/s */
    FrameRate30 = 4, /**< 30 frames/s */
    FrameRate60 = 5, /**< 60 frames/s */
    FrameRate120 = 6, /**< 120 frames/s */
    FrameRate240 = 7, /**< 240 frames/s */
    FrameRateCustom = 9,  /**< the custom image (Format 7) rate */
    FrameRateCurrent = 10 /**< the current rate; in the support test, any rate */
};

/** @} */

/** @addtogroup format7
 * @{ */

/** Custom image (Format 7) modes 0 to 7. */
#define VISTREL_CUSTOM_MODE_COUNT 8u
/** The remembered custom image mode of a context when none is remembered. */
#define VISTREL_CUSTOM_MODE_NONE 0xFFFFFFFFu

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Pixel formats                                                                                  */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup modes
 * @{ */

/** A pixel format (enum VistrelPixelFormat). */
typedef uint32_t PixelFormat;

/** Pixel format 2^i of the first eleven is IIDC colour coding id i. */
enum VistrelPixelFormat {
    PixelFormatMono8 = 0x00000001,        /**< "Mono8" */
    PixelFormatYuv411 = 0x00000002,       /**< "4:1:1YUV8" */
    PixelFormatYuv422 = 0x00000004,       /**< "4:2:2YUV8" */
    PixelFormatYuv444 = 0x00000008,       /**< "4:4:4YUV8" */
    PixelFormatRgb8 = 0x00000010,         /**< "RGB8" */
    PixelFormatMono16 = 0x00000020,       /**< "Mono16" */
    PixelFormatRgb16 = 0x00000040,        /**< "RGB16" */
    PixelFormatSignedMono16 = 0x00000080, /**< "Signed Mono16" */
    PixelFormatSignedRgb16 = 0x00000100,  /**< "Signed RGB16" */
    PixelFormatRaw8 = 0x00000200,         /**< "Raw8" */
    PixelFormatRaw16 = 0x00000400,        /**< "Raw16" */
    PixelFormatUnlabelled = 0x10000001,   /**< no label; converted like the colour formats */
    PixelFormatBgru = 0x10000002          /**< 32-bit blue, green, red, unused */
};

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Custom image (Format 7) records                                                                */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup format7
 * @{ */

/** What callers pass to set or start a custom image. */
typedef struct CustomImageSettings {
    uint32_t left; /**< left edge of the image, pixels */
    uint32_t top; /**< top edge of the image, pixels */
    uint32_t width; /**< image width, pixels */
    uint32_t height; /**< image height, pixels */
    uint32_t bytesPerPacket; /**< 0: derive from percent */
    float percent;           /**< 0 < percent <= 100, used when bytesPerPacket is 0 */
    uint32_t pixelFormat;    /**< one PixelFormat code */
} CustomImageSettings;

/** What vistrelGetCustomImageInfo fills. */
typedef struct CustomImageInfo {
    bool available; /**< the camera offers this mode */
    uint32_t maxWidth; /**< largest image width, pixels */
    uint32_t maxHeight; /**< largest image height, pixels */
    uint32_t unitWidth; /**< widths are multiples of this */
    uint32_t unitHeight; /**< heights are multiples of this */
    uint32_t positionUnitWidth; /**< left edges are multiples of this */
    uint32_t positionUnitHeight; /**< top edges are multiples of this */
    uint32_t pixelFormats; /**< mask of PixelFormat codes */
} CustomImageInfo;

/** The cached inquiry registers of one custom mode (vistrelGetCustomImageModeRecord). */
typedef struct CustomModeRecord {
    uint32_t csrInquiryRegister; /**< V_CSR_INQ_7_n offset, 0x2E0 + 4 x mode */
    uint32_t csrBase;            /**< the CSR is at absolute address 0xF0000000 + csrBase */
    bool available; /**< the camera offers this mode */
    uint32_t maxWidth; /**< largest image width, pixels */
    uint32_t maxHeight; /**< largest image height, pixels */
    uint32_t unitWidth; /**< widths are multiples of this */
    uint32_t unitHeight; /**< heights are multiples of this */
    uint32_t left; /**< left edge of the image, pixels */
    uint32_t top; /**< top edge of the image, pixels */
    uint32_t width; /**< image width, pixels */
    uint32_t height; /**< image height, pixels */
    uint32_t colorCodingId; /**< the colour coding in use (IIDC colour coding id) */
    uint32_t colorCodingInquiry; /**< the colour codings offered, one bit each */
    uint32_t pixelNumber; /**< pixels per frame */
    uint32_t totalBytesHigh; /**< bytes per frame, high half */
    uint32_t totalBytesLow; /**< bytes per frame, low half */
    uint32_t packetUnit; /**< packet sizes are multiples of this, bytes */
    uint32_t packetMax; /**< largest packet size, bytes */
    uint32_t bytesPerPacket; /**< packet size in use, bytes */
    uint32_t recommendedBytesPerPacket; /**< the camera's recommended packet size, bytes */
    uint32_t packetsPerFrame; /**< isochronous packets per frame */
    uint32_t positionUnitWidth; /**< left edges are multiples of this */
    uint32_t positionUnitHeight; /**< top edges are multiples of this */
    uint32_t pixelFormats;    /**< mask of offered PixelFormat codes */
    uint32_t lastPixelFormat; /**< the pixel format last set */
} CustomModeRecord;

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Bus event record (424 bytes, carried whole between processes)                                  */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup events
 * @{ */

/** What a bus event record reports (enum VistrelBusEventKind). */
typedef uint32_t BusEventKind;

/** The kinds of bus event record. */
enum VistrelBusEventKind {
    BusEventReset = 0,     /**< "RESET" */
    BusEventArrival = 1,   /**< "ARRIVAL" */
    BusEventRemoval = 2,   /**< "REMOVAL" */
    BusEventError = 3,     /**< "ERROR" */
    BusEventImage = 4,     /**< "IMAGE" */
    BusEventRead = 5,      /**< "READ" */
    BusEventReadBlock = 6, /**< "RDBLOCK" */
    BusEventWrite = 7,     /**< "WRITE" */
    BusEventWriteBlock = 8 /**< "WRBLOCK" */
};

/** The size of a bus event record, bytes. */
#define BUS_EVENT_RECORD_SIZE 424u
/** The size of a bus event record's camera name, NUL included. */
#define BUS_EVENT_CAMERA_NAME_SIZE 128u
/** The size of a transfer record's status text, NUL included. */
#define BUS_EVENT_STATUS_TEXT_SIZE 272u
/** The reserved slot number of the bus slot. */
#define BUS_EVENT_BUS_SLOT 999999999u

/** Local time of an event, displayed as "%02d:%02d.%02d.%03d". */
typedef struct BusEventTime {
    uint16_t hour; /**< hour of the day, 0 to 23 */
    uint16_t minute; /**< minute, 0 to 59 */
    uint16_t second; /**< second, 0 to 59 */
    uint16_t millisecond; /**< millisecond, 0 to 999 */
} BusEventTime;

/** The camera a record speaks of (bytes 4 to 143 of every kind but RESET). */
typedef struct BusEventCamera {
    char name[BUS_EVENT_CAMERA_NAME_SIZE]; /**< cut to 127 characters plus NUL */
    uint32_t serialNumber; /**< the camera's serial number */
    int32_t busNumber; /**< host adapter number */
    int32_t nodeNumber; /**< physical node number, low 6 bits of the node id (0 to 63) */
} BusEventCamera;

/** RESET: the bus was reset. */
typedef struct BusEventResetData {
    int32_t busNumber; /**< host adapter number */
    BusEventTime time; /**< when the event happened */
} BusEventResetData;

/** ARRIVAL, REMOVAL and ERROR (errorCode only for ERROR). */
typedef struct BusEventDeviceData {
    BusEventCamera camera; /**< the camera it speaks of */
    BusEventTime time; /**< when the event happened */
    uint32_t errorCode; /**< packet event code (vistrelGetBusEventErrorText) */
} BusEventDeviceData;

/** IMAGE: a frame arrived. */
typedef struct BusEventImageData {
    BusEventCamera camera; /**< the camera it speaks of */
    uint32_t sequenceNumber; /**< frame sequence number */
    uint32_t byteCount; /**< bytes in the frame */
    BusEventTime time; /**< when the event happened */
} BusEventImageData;

/** READ and WRITE (value), RDBLOCK and WRBLOCK (value = quadlets transferred). */
typedef struct BusEventTransferData {
    BusEventCamera camera; /**< the camera it speaks of */
    uint32_t registerOffset; /**< the 32-bit offset sent to the driver */
    uint32_t value; /**< the register value */
    char status[BUS_EVENT_STATUS_TEXT_SIZE]; /**< "Success", "Busy" or "Problem" */
} BusEventTransferData;

/** Integers little-endian; bytes that no field of the record's kind names carry no meaning. */
typedef struct BusEventRecord {
    uint32_t kind; /**< BusEventKind */
    union {
        BusEventResetData reset; /**< kind RESET */
        BusEventDeviceData device; /**< kinds ARRIVAL, REMOVAL and ERROR */
        BusEventImageData image; /**< kind IMAGE */
        BusEventTransferData transfer; /**< kinds READ, WRITE, RDBLOCK and WRBLOCK */
        uint8_t bytes[BUS_EVENT_RECORD_SIZE - 4]; /**< the whole record body */
    } body; /**< the part of the record its kind names */
} BusEventRecord;

/** Bus change messages delivered to bus callbacks (code; the parameter is the message's high half). */
enum VistrelBusMessage {
    VistrelBusMessageBusReset = 2, /**< the bus topology must be read again */
    VistrelBusMessageDeviceArrival = 3, /**< a camera arrived */
    VistrelBusMessageDeviceRemoval = 4 /**< a camera went away */
};

/** Called on the delivery thread: (user value, message code, parameter). */
typedef void (*VistrelBusCallback)(void* user, int32_t code, uint32_t parameter);

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Image record (64-bit layout, little-endian)                                                    */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup streams
 * @{ */

/** The image hosts hand to the graph window and that vistrelConvertImage reads and writes. The
 * opaque fields travel with the record; the GUI never interprets them. vistrelGrabImage fills them for
 * vistrelReleaseImage, so a grabbed record is handed back unchanged. The data is the producer's: a
 * grabbed image's buffer is the stream's until released, and the graph window copies what it is
 * given. */
typedef struct ImageRecord {
    int32_t rows; /**< image height, rows */
    int32_t columns; /**< image width, pixels */
    int32_t rowIncrement; /**< bytes from the start of one row to the next */
    uint32_t opaque0; /**< not interpreted by the GUI; a grabbed image: its buffer's index in the ring */
    uint32_t opaque1[5]; /**< not interpreted by the GUI; a grabbed image: sequence number, capture time
                              (low, high half), bytes received */
    uint8_t* data; /**< rows x rowIncrement bytes; null: the pages ignore the record */
    uint8_t opaqueFlag; /**< not interpreted by the GUI; 1 marks a record vistrelGrabImage filled */
    uint32_t pixelFormat; /**< PixelFormat */
} ImageRecord;

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Processor register request (44 bytes, in and out)                                              */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup registers
 * @{ */

/** The processor's miscellaneous-enable register; bit 25 of its value is the C1E enable. */
#define VISTREL_PROCESSOR_REGISTER_MISC_ENABLE 416u

/** In: the register number; out: its 64-bit value. Passed to vistrelGetC1EStatus, 44 bytes. */
typedef struct ProcessorRegisterRequest {
    uint32_t registerNumber; /**< the processor register to read */
    uint32_t reserved; /**< 0 */
    uint32_t valueLow; /**< the 64-bit register value, low half first */
    uint32_t valueHigh; /**< high half of the register value */
    uint8_t unused[28]; /**< 0 */
} ProcessorRegisterRequest;

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* SDK functions for hosts                                                                        */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup context
 * @{ */

/**
 * A new context of this SDK's kind (1), not initialised. out null: 9; no memory: 15.
 * @param out receives the new context, the caller's until vistrelDestroyContext
 * @return VistrelOk (0); VistrelInvalidArgument (9) when out is null; VistrelOutOfMemory (15)
 */
ZYN_VISTREL_API VistrelResult vistrelCreateContext(ZYNCameraContext** out);
/**
 * The same for another context kind (enum VistrelContextKind; other values accept every camera).
 * @param out receives the new context
 * @param kind enum VistrelContextKind: which cameras it accepts (other values: every camera)
 * @return VistrelOk (0); VistrelInvalidArgument (9) when out is null; VistrelOutOfMemory (15)
 */
ZYN_VISTREL_API VistrelResult vistrelCreateContextOfKind(ZYNCameraContext** out, uint32_t kind);
/**
 * Stops a started context and frees it.
 * @param ctx the camera context; invalid afterwards
 * @return VistrelOk (0); VistrelInvalidArgument (9) when ctx is null
 */
ZYN_VISTREL_API VistrelResult vistrelDestroyContext(ZYNCameraContext* ctx);
/**
 * Binds the camera with this index (plus the context's index offset).
 * @param ctx the camera context
 * @param index index into the bus's camera list, as vistrelEnumerateCameras orders it
 * @return VistrelOk (0); VistrelInvalidArgument (9) when ctx is null; VistrelAlreadyStarted (2) while the
 *         stream runs; VistrelFailed (8) when there is no camera with this index or it cannot be brought up
 *         (the context is then left without a camera); VistrelWrongCamera (23) when the camera does not suit
 *         the context kind
 */
ZYN_VISTREL_API VistrelResult vistrelInitialize(ZYNCameraContext* ctx, uint32_t index);

/** @} */
/** @addtogroup streams
 * @{ */

/**
 * The next frame (lock-next start) or the latest one (lock-latest start) of a started context; the
 * record's buffer stays the caller's until vistrelReleaseImage.
 * @param ctx the camera context
 * @param out receives the image; its buffer stays the caller's until vistrelReleaseImage
 * @param timeoutMs how long to wait for a frame, in milliseconds
 * @return VistrelOk (0); VistrelInvalidArgument (9) when ctx or out is null; VistrelNotInitialized (20)
 *         without a bound camera; VistrelNotStarted (21) when the stream does not run; VistrelTransferTimeout
 *         (29) when no frame came within timeoutMs (or the host holds every buffer); VistrelFailed (8) when
 *         the current image cannot be read; a lock-latest worker's code after it failed
 */
ZYN_VISTREL_API VistrelResult vistrelGrabImage(ZYNCameraContext* ctx, ImageRecord* out, uint32_t timeoutMs);
/**
 * Hands a grabbed image's buffer back to the stream.
 * @param ctx the camera context
 * @param image an image vistrelGrabImage filled
 * @return VistrelOk (0); VistrelInvalidArgument (9) when ctx or image is null, or image is not a record
 *         vistrelGrabImage filled for this context (or was already released)
 */
ZYN_VISTREL_API VistrelResult vistrelReleaseImage(ZYNCameraContext* ctx, const ImageRecord* image);
/**
 * Converts in to out->pixelFormat (BGRU from every format); out->data must hold rows x columns x 4
 * bytes for BGRU.
 * @param ctx the camera context
 * @param in the source image
 * @param out the destination: pixelFormat set, data holding rows x columns x 4 bytes for BGRU
 * @return VistrelOk (0); VistrelInvalidArgument (9) when in or out is null, a data pointer is null, the size
 *         is not positive, the row increment is shorter than a row, the buffers overlap or a mosaic has no
 *         valid tile order; VistrelUnknownMode (24) for a source format without a conversion or a destination
 *         format other than BGRU; VistrelBufferTooSmall (31) when out's rows or columns (when not 0) are
 *         fewer than in's; VistrelOutOfMemory (15)
 */
ZYN_VISTREL_API VistrelResult vistrelConvertImage(ZYNCameraContext* ctx, const ImageRecord* in,
                                                  ImageRecord* out);

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Core operations answered by the context or orchestrating several parts                         */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup cameras
 * @{ */

/**
 * count in: the array's room; out: the number of cameras (31 when the room is too small).
 * @param cameras array that receives one identity record per camera
 * @param count in: the array's room; out: the number of cameras
 * @return VistrelOk (0); VistrelBufferTooSmall (31) when the room is too small (count then holds the number
 *         needed); VistrelInvalidArgument (9) when cameras or count is null; VistrelFailed (8), count 0, when
 *         no camera could be brought up. A camera that cannot be brought up while others can is left out of
 *         the list
 */
ZYN_VISTREL_API VistrelResult vistrelEnumerateCameras(CameraInfo* cameras, uint32_t* count);
/**
 * Binds the camera with this serial number.
 * @param ctx the camera context
 * @param serialNumber the camera's serial number
 * @return VistrelOk (0); VistrelInvalidArgument (9) when ctx is null; VistrelAlreadyStarted (2) while the
 *         stream runs; VistrelFailed (8) when no camera has this serial number or it cannot be brought up;
 *         VistrelWrongCamera (23) when the camera does not suit the context kind
 */
ZYN_VISTREL_API VistrelResult vistrelInitializeFromSerialNumber(ZYNCameraContext* ctx, uint32_t serialNumber);
/**
 * The identity of the bound camera.
 * @param ctx the camera context
 * @param out receives the identity record
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         out is null
 */
ZYN_VISTREL_API VistrelResult vistrelGetCameraInfo(ZYNCameraContext* ctx, CameraInfo* out);

/** @} */

/** @addtogroup streams
 * @{ */

/**
 * How many image buffers the next start allocates (10 unless set); that start allocates them anew, and
 * a buffer the host still holds from an earlier start stays valid until vistrelReleaseImage hands it
 * back. A lock-latest start needs at least 4.
 * @param ctx the camera context
 * @param count the number of buffers, 2 to 1024
 * @return VistrelOk (0); VistrelInvalidArgument (9) for a null context or a count out of range;
 *         VistrelAlreadyStarted (2) while the stream runs
 */
ZYN_VISTREL_API VistrelResult vistrelSetImageBufferCount(ZYNCameraContext* ctx, uint32_t count);

/**
 * Starts the stream in the current video mode, delivering every frame in turn (vistrelGrabImage waits
 * for the next one).
 * @param ctx the camera context
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelAlreadyStarted (2) while
 *         the stream runs; VistrelFailed (8) when the camera does not suit the context kind;
 *         VistrelOutOfMemory (15) when the image buffers do not fit the memory or the mode has no image size;
 *         VistrelInvalidArgument (9) when the host's own buffer table is shorter than its count; from the
 *         stream's start: VistrelDeviceRefused (13) when the driver refuses the device or the stream,
 *         VistrelIsoStopFailed (14) when 0 cannot be written to ISO_EN first, VistrelNoResources (22) when
 *         the bus has no channel or bandwidth left, VistrelWrongCamera (23) when the camera cannot stream,
 *         VistrelBusTransferFailed (5) when a register write of the start fails, VistrelTransferFailed (12),
 *         VistrelTransferUnsupported (28) or VistrelBufferTooSmall (31) when the driver takes no buffer,
 *         VistrelFailed (8) when the stream cannot begin. A failed start leaves the context stopped
 */
ZYN_VISTREL_API VistrelResult vistrelStartLockNext(ZYNCameraContext* ctx);
/**
 * Starts the stream in the current video mode, delivering the latest frame (vistrelGrabImage returns
 * the newest one).
 * @param ctx the camera context
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelAlreadyStarted (2) while
 *         the stream runs; VistrelFailed (8) when the camera does not suit the context kind;
 *         VistrelOutOfMemory (15) when the image buffers do not fit the memory or the mode has no image size;
 *         VistrelInvalidArgument (9) when the host's own buffer table is shorter than its count; from the
 *         stream's start: VistrelDeviceRefused (13) when the driver refuses the device or the stream,
 *         VistrelIsoStopFailed (14) when 0 cannot be written to ISO_EN first, VistrelNoResources (22) when
 *         the bus has no channel or bandwidth left, VistrelWrongCamera (23) when the camera cannot stream,
 *         VistrelBusTransferFailed (5) when a register write of the start fails, VistrelTransferFailed (12),
 *         VistrelTransferUnsupported (28) or VistrelBufferTooSmall (31) when the driver takes no buffer,
 *         VistrelFailed (8) when the stream cannot begin. A failed start leaves the context stopped
 */
ZYN_VISTREL_API VistrelResult vistrelStartLockLatest(ZYNCameraContext* ctx);
/**
 * Starts the stream in a custom image (Format 7) mode, lock-next.
 * @param ctx the camera context
 * @param mode the custom mode, 0 to 7
 * @param settings the image position, size, pixel format and packet size
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelAlreadyStarted (2) while
 *         the stream runs; VistrelFailed (8) when the camera does not suit the context kind;
 *         VistrelOutOfMemory (15) when the image buffers do not fit the memory or the mode has no image size;
 *         VistrelInvalidArgument (9) when the host's own buffer table is shorter than its count; from the
 *         stream's start: VistrelDeviceRefused (13) when the driver refuses the device or the stream,
 *         VistrelIsoStopFailed (14) when 0 cannot be written to ISO_EN first, VistrelNoResources (22) when
 *         the bus has no channel or bandwidth left, VistrelWrongCamera (23) when the camera cannot stream,
 *         VistrelBusTransferFailed (5) when a register write of the start fails, VistrelTransferFailed (12),
 *         VistrelTransferUnsupported (28) or VistrelBufferTooSmall (31) when the driver takes no buffer,
 *         VistrelFailed (8) when the stream cannot begin. A failed start leaves the context stopped; before
 *         that, the codes of vistrelSetCustomImageSettings for the settings (9, 24, 25, 19, 8)
 */
ZYN_VISTREL_API VistrelResult vistrelStartCustomImageLockNext(ZYNCameraContext* ctx, uint32_t mode,
                                                              const CustomImageSettings* settings);
/**
 * Starts the stream in a custom image (Format 7) mode, lock-latest.
 * @param ctx the camera context
 * @param mode the custom mode, 0 to 7
 * @param settings the image position, size, pixel format and packet size
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelAlreadyStarted (2) while
 *         the stream runs; VistrelFailed (8) when the camera does not suit the context kind;
 *         VistrelOutOfMemory (15) when the image buffers do not fit the memory or the mode has no image size;
 *         VistrelInvalidArgument (9) when the host's own buffer table is shorter than its count; from the
 *         stream's start: VistrelDeviceRefused (13) when the driver refuses the device or the stream,
 *         VistrelIsoStopFailed (14) when 0 cannot be written to ISO_EN first, VistrelNoResources (22) when
 *         the bus has no channel or bandwidth left, VistrelWrongCamera (23) when the camera cannot stream,
 *         VistrelBusTransferFailed (5) when a register write of the start fails, VistrelTransferFailed (12),
 *         VistrelTransferUnsupported (28) or VistrelBufferTooSmall (31) when the driver takes no buffer,
 *         VistrelFailed (8) when the stream cannot begin. A failed start leaves the context stopped; before
 *         that, the codes of vistrelSetCustomImageSettings for the settings (9, 24, 25, 19, 8)
 */
ZYN_VISTREL_API VistrelResult vistrelStartCustomImageLockLatest(ZYNCameraContext* ctx, uint32_t mode,
                                                                const CustomImageSettings* settings);
/**
 * Starts the stream in a given video mode and frame rate.
 * @param ctx the camera context
 * @param videoMode enum VistrelVideoMode
 * @param frameRate enum VistrelFrameRate
 * @param lockNext true: lock-next delivery; false: lock-latest
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelAlreadyStarted (2) while
 *         the stream runs; VistrelFailed (8) when the camera does not suit the context kind;
 *         VistrelOutOfMemory (15) when the image buffers do not fit the memory or the mode has no image size;
 *         VistrelInvalidArgument (9) when the host's own buffer table is shorter than its count; from the
 *         stream's start: VistrelDeviceRefused (13) when the driver refuses the device or the stream,
 *         VistrelIsoStopFailed (14) when 0 cannot be written to ISO_EN first, VistrelNoResources (22) when
 *         the bus has no channel or bandwidth left, VistrelWrongCamera (23) when the camera cannot stream,
 *         VistrelBusTransferFailed (5) when a register write of the start fails, VistrelTransferFailed (12),
 *         VistrelTransferUnsupported (28) or VistrelBufferTooSmall (31) when the driver takes no buffer,
 *         VistrelFailed (8) when the stream cannot begin. A failed start leaves the context stopped; before
 *         that, the codes of vistrelGetVideoModeAndFrameRate and vistrelSetVideoModeAndFrameRate (8, 9, 24)
 *         for the mode, or of vistrelGetCustomImageSettings (8) for the custom mode
 */
ZYN_VISTREL_API VistrelResult vistrelStartWithMode(ZYNCameraContext* ctx, uint32_t videoMode,
                                                   uint32_t frameRate, bool lockNext);
/**
 * Starts a stopped context again in the camera's current mode and rate (a custom image mode with the
 * camera's current custom image), in the fashion of the last start. It does not stop the stream: the
 * caller stops first, as the settings pages do around a mode change.
 * @param ctx the camera context
 * @return as vistrelStartWithMode with VideoModeCurrent and FrameRateCurrent: VistrelAlreadyStarted (2) when
 *         the context still runs (stop it first)
 */
ZYN_VISTREL_API VistrelResult vistrelRestart(ZYNCameraContext* ctx);
/**
 * Starts the stream in a custom image mode from single values, lock-latest (as
 * vistrelStartCustomImageLockLatest with a percent of 0).
 * @param ctx the camera context
 * @param mode the custom mode, 0 to 7
 * @param left left edge of the image, pixels
 * @param top top edge of the image, pixels
 * @param width image width, pixels
 * @param height image height, pixels
 * @param bytesPerPacket isochronous packet size, bytes; not 0
 * @param pixelFormat enum VistrelPixelFormat
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelAlreadyStarted (2) while
 *         the stream runs; VistrelInvalidArgument (9) for a mode above 7 or one the camera does not offer,
 *         values the mode cannot take, or a bytesPerPacket of 0 (there is no percent to derive it from);
 *         VistrelUnknownMode (24) for a pixel format the mode lacks; VistrelCustomImageRejected (25) when the
 *         camera flags the values; otherwise another code of enum VistrelErrorCode
 */
ZYN_VISTREL_API VistrelResult vistrelStartCustomImage(ZYNCameraContext* ctx, uint32_t mode, uint32_t left,
                                                      uint32_t top, uint32_t width, uint32_t height,
                                                      uint32_t bytesPerPacket, uint32_t pixelFormat);
/**
 * Stops the stream: the driver's transfers are cancelled, the worker joined, the channel released and 0
 * written to ISO_EN. The stream is stopped whatever the result; a failed ISO_EN write is not reported.
 * @param ctx the camera context
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelNotStarted (21) when the
 *         context is not started; VistrelFailed (8) when the stream's lock could not be taken in time; the
 *         code with which a lock-latest worker ended since the start (reported once, by this stop)
 */
ZYN_VISTREL_API VistrelResult vistrelStop(ZYNCameraContext* ctx);

/** @} */

/** @addtogroup context
 * @{ */

/**
 * Speed values (enum VistrelBusSpeed); they take effect at the next initialisation.
 * @param ctx the camera context
 * @param asyncSpeed asynchronous transfers (enum VistrelBusSpeed)
 * @param isochSpeed isochronous streaming (enum VistrelBusSpeed)
 * @return VistrelOk (0); VistrelInvalidArgument (9) when ctx is null; VistrelAlreadyStarted (2) while the
 *         stream runs. The values are checked at the next initialisation
 */
ZYN_VISTREL_API VistrelResult vistrelSetBusSpeeds(ZYNCameraContext* ctx, uint32_t asyncSpeed,
                                                  uint32_t isochSpeed);
/**
 * The speeds the context uses.
 * @param ctx the camera context
 * @param asyncSpeed receives the asynchronous speed (enum VistrelBusSpeed)
 * @param isochSpeed receives the isochronous speed
 * @return VistrelOk (0); VistrelInvalidArgument (9) when ctx is null (a null output is skipped)
 */
ZYN_VISTREL_API VistrelResult vistrelGetBusSpeeds(ZYNCameraContext* ctx, uint32_t* asyncSpeed,
                                                  uint32_t* isochSpeed);

/**
 * The colour processing (demosaicing) method of the context.
 * @param ctx the camera context
 * @param method receives the method number
 * @return VistrelOk (0); VistrelInvalidArgument (9) when ctx or method is null
 */
ZYN_VISTREL_API VistrelResult vistrelGetColorProcessingMethod(ZYNCameraContext* ctx, uint32_t* method);
/**
 * Sets the colour processing (demosaicing) method of the context.
 * @param ctx the camera context
 * @param method the method number
 * @return VistrelOk (0); VistrelInvalidArgument (9) when ctx is null
 */
ZYN_VISTREL_API VistrelResult vistrelSetColorProcessingMethod(ZYNCameraContext* ctx, uint32_t method);

/** @} */

/** @addtogroup cameras
 * @{ */

/**
 * The camera's current memory channel and how many it has.
 * @param ctx the camera context
 * @param current receives the current channel (0: factory defaults)
 * @param count receives the number of user channels
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         both outputs are null (one may be); VistrelFailed (8) when a register cannot be read (that output
 *         is then 0)
 */
ZYN_VISTREL_API VistrelResult vistrelGetMemoryChannel(ZYNCameraContext* ctx, uint32_t* current,
                                                      uint32_t* count);
/**
 * Saves the camera's settings to a memory channel.
 * @param ctx the camera context
 * @param channel the user channel, 1 to the count
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) for a
 *         channel above the count (nothing is written); VistrelFailed (8) when a register cannot be read or
 *         written
 */
ZYN_VISTREL_API VistrelResult vistrelSaveToMemoryChannel(ZYNCameraContext* ctx, uint32_t channel);
/**
 * Restores the camera's settings from a memory channel.
 * @param ctx the camera context
 * @param channel the channel, 0 (factory defaults) to the count
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) for a
 *         channel above the count (nothing is written); VistrelFailed (8) when a register cannot be read or
 *         written
 */
ZYN_VISTREL_API VistrelResult vistrelRestoreFromMemoryChannel(ZYNCameraContext* ctx, uint32_t channel);

/**
 * "Unknown" when not initialised or unreadable. The text stays valid until the calling thread's next
 * call (each thread has its own buffer).
 * @param ctx the camera context
 * @return the text ("Unknown" when not initialised or unreadable), valid until this thread's next call
 */
ZYN_VISTREL_API const char* vistrelGetFirmwareVersionText(ZYNCameraContext* ctx);
/**
 * The camera's firmware build time as text.
 * @param ctx the camera context
 * @return the text ("Unknown" when not initialised or unreadable), valid until this thread's next call
 */
ZYN_VISTREL_API const char* vistrelGetFirmwareBuildTimeText(ZYNCameraContext* ctx);
/**
 * Null when not initialised.
 * @param ctx the camera context
 * @return Null when the context is not initialised, else the text, valid while the camera stays bound and on
 *         the bus
 */
ZYN_VISTREL_API const char* vistrelGetDriverName(ZYNCameraContext* ctx);
/**
 * The version of the driver that serves the camera.
 * @param ctx the camera context
 * @return Null when the context is not initialised, else the text, valid while the camera stays bound and on
 *         the bus
 */
ZYN_VISTREL_API const char* vistrelGetDriverVersion(ZYNCameraContext* ctx);

/** @} */

/** @addtogroup events
 * @{ */

/**
 * Registers a function called on bus changes (enum VistrelBusMessage) on the delivery thread.
 * @param ctx the camera context
 * @param callback the function
 * @param user passed back to callback unchanged
 * @return VistrelOk (0); VistrelInvalidArgument (9) when callback is null; VistrelFailed (8) when the context
 *         has no message queue
 */
ZYN_VISTREL_API VistrelResult vistrelRegisterBusCallback(ZYNCameraContext* ctx, VistrelBusCallback callback,
                                                         void* user);
/**
 * Removes the first registration of callback; it is not running on the delivery thread when this
 * returns, so the subscriber may free itself afterwards.
 * @param ctx the camera context
 * @param callback a function registered with vistrelRegisterBusCallback
 * @return VistrelOk (0); VistrelInvalidArgument (9) when callback is null; VistrelFailed (8) when the context
 *         has no message queue; an unknown callback changes nothing
 */
ZYN_VISTREL_API VistrelResult vistrelUnregisterBusCallback(ZYNCameraContext* ctx,
                                                           VistrelBusCallback callback);

/** @} */

/** @addtogroup registers
 * @{ */

/**
 * The name of an IIDC control register.
 * @param offset the register's offset from the command base
 * @return the name, a static text
 */
ZYN_VISTREL_API const char* vistrelGetRegisterName(uint16_t offset);

/** @} */
/** @addtogroup events
 * @{ */

/**
 * Packet event codes 0 to 31; 32: empty text; above: "Invalid Error Code".
 * @param code the code
 * @return a static text: for codes 0 to 31 their text, for 32 an empty text, above "Invalid Error Code"
 */
ZYN_VISTREL_API const char* vistrelGetBusEventErrorText(uint32_t code);

/**
 * Why the bus driver could not load all it was configured with (a broken simulated bus description).
 * @param text where the message is copied (size bytes, zero-terminated, cut to fit); may be null to ask
 *             for the length
 * @param size the size of text in bytes
 * @return the length of the whole message; 0 when the driver loaded cleanly
 */
ZYN_VISTREL_API uint32_t vistrelGetBusLoadError(char* text, uint32_t size);

/** @} */

/** @addtogroup context
 * @{ */

/**
 * No effect; false.
 * @param ctx the camera context
 * @return false: there is nothing to save
 */
ZYN_VISTREL_API bool vistrelSaveToRegistry(ZYNCameraContext* ctx);
/**
 * Kept for hosts of older versions.
 * @param ctx the camera context
 * @return false: there is nothing to restore
 */
ZYN_VISTREL_API bool vistrelRestoreFromRegistry(ZYNCameraContext* ctx);

/** @} */

/* ---------------------------------------------------------------------------------------------- */
/* Core operations forwarded to a part of the camera (guarded: 20 without a camera)               */
/* ---------------------------------------------------------------------------------------------- */

/** @addtogroup registers
 * @{ */

/**
 * Reads a camera register.
 * @param ctx the camera context
 * @param offset the register's offset from the command base
 * @param value receives the value
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         value is null; VistrelFailed (8) when the read fails
 */
ZYN_VISTREL_API VistrelResult vistrelReadRegister(ZYNCameraContext* ctx, uint32_t offset, uint32_t* value);
/**
 * Writes a camera register.
 * @param ctx the camera context
 * @param offset the register's offset from the command base
 * @param value the value
 * @param broadcast true: the write goes to every camera on the bus (broadcast)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelNotSupported (19) for a
 *         broadcast on a USB camera (device kind 4); VistrelFailed (8) when the write fails
 */
ZYN_VISTREL_API VistrelResult vistrelWriteRegister(ZYNCameraContext* ctx, uint32_t offset, uint32_t value,
                                                   bool broadcast);
/**
 * Reads a block of quadlets at a 48-bit address.
 * @param ctx the camera context
 * @param addressLow low 32 bits of the address
 * @param addressHigh high 16 bits of the address
 * @param buffer receives the quadlets
 * @param quadlets how many
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         buffer is null; VistrelTransferTimeout (29) when the transfer timed out in the driver;
 *         VistrelBusTransferFailed (5) when it failed otherwise
 */
ZYN_VISTREL_API VistrelResult vistrelReadRegisterBlock(ZYNCameraContext* ctx, uint32_t addressLow,
                                                       uint16_t addressHigh, uint32_t* buffer,
                                                       uint32_t quadlets);
/**
 * Writes a block of quadlets at a 48-bit address.
 * @param ctx the camera context
 * @param addressLow low 32 bits of the address
 * @param addressHigh high 16 bits of the address
 * @param buffer the quadlets
 * @param quadlets how many
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         buffer is null; VistrelTransferTimeout (29) when the transfer timed out in the driver;
 *         VistrelBusTransferFailed (5) when it failed otherwise
 */
ZYN_VISTREL_API VistrelResult vistrelWriteRegisterBlock(ZYNCameraContext* ctx, uint32_t addressLow,
                                                        uint16_t addressHigh, const uint32_t* buffer,
                                                        uint32_t quadlets);

/** @} */

/** @addtogroup features
 * @{ */

/**
 * What the camera offers for a property (its inquiry register).
 * @param ctx the camera context
 * @param property the property (enum VistrelCameraProperty, 0 to 25)
 * @param present receives whether the camera has it
 * @param onePush receives whether one-push is offered
 * @param readOut receives whether the value can be read
 * @param onOff receives whether it can be switched off
 * @param autoMode receives whether automatic mode is offered
 * @param manual receives whether manual mode is offered
 * @param min receives the smallest value
 * @param max receives the largest value
 * @param defaultValue receives the value it has after power-up
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) for an
 *         identifier without a record (14, above 25); VistrelFailed (8) when the inquiry register cannot be
 *         read (the outputs then say absent); for 19 to 24, what the camera's special feature block gives.
 *         Null outputs are skipped
 */
ZYN_VISTREL_API VistrelResult vistrelQueryProperty(ZYNCameraContext* ctx, uint32_t property, bool* present,
                                                   bool* onePush, bool* readOut, bool* onOff, bool* autoMode,
                                                   bool* manual, uint32_t* min, uint32_t* max,
                                                   uint32_t* defaultValue);
/**
 * What the camera offers for a property's absolute (physical unit) value.
 * @param ctx the camera context
 * @param property the property (enum VistrelCameraProperty, 0 to 25)
 * @param hasAbs receives whether absolute values are offered
 * @param min receives the smallest absolute value
 * @param max receives the largest
 * @param unitName receives the unit's name, a static text
 * @param unitAbbreviation receives the unit's abbreviation, a static text
 * @return VistrelOk (0), hasAbs false for properties 19 to 25; VistrelNotInitialized (20) without a bound
 *         camera; VistrelFailed (8) for an identifier without a record (14, above 25) or when the camera
 *         cannot be read
 */
ZYN_VISTREL_API VistrelResult vistrelQueryPropertyAbs(ZYNCameraContext* ctx, uint32_t property, bool* hasAbs,
                                                      float* min, float* max, const char** unitName,
                                                      const char** unitAbbreviation);
/**
 * A property's current state.
 * @param ctx the camera context
 * @param property the property (enum VistrelCameraProperty, 0 to 25)
 * @param onePush receives whether a one-push run is under way
 * @param onOff receives whether it is on
 * @param autoMode receives whether it is automatic
 * @param valueA receives the value (white balance: the red/V value, the register's low 12 bits;
 *        software white balance: the red gain)
 * @param valueB receives the second value (white balance: blue/U, bits 12 to 23; software white
 *        balance: the blue gain), else 0
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) for an
 *         identifier without a record (14, above 25); VistrelFailed (8) when the camera cannot be read; for
 *         19 to 24, what the camera's special feature block gives. Null outputs are skipped
 */
ZYN_VISTREL_API VistrelResult vistrelGetProperty(ZYNCameraContext* ctx, uint32_t property, bool* onePush,
                                                 bool* onOff, bool* autoMode, uint32_t* valueA,
                                                 uint32_t* valueB);
/**
 * A property's absolute (physical unit) value.
 * @param ctx the camera context
 * @param property the property (enum VistrelCameraProperty, 0 to 25)
 * @param value receives the value
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelNotSupported (19) for
 *         properties 19 to 25 and those without absolute control; VistrelInvalidArgument (9) when value is
 *         null; VistrelFailed (8) for an identifier without a record or when the camera cannot be read
 */
ZYN_VISTREL_API VistrelResult vistrelGetPropertyAbs(ZYNCameraContext* ctx, uint32_t property, float* value);
/**
 * Sets a property.
 * @param ctx the camera context
 * @param property the property (enum VistrelCameraProperty, 0 to 25)
 * @param onePush true: start a one-push run
 * @param onOff true: on
 * @param autoMode true: automatic
 * @param valueA the value (white balance: red/V, the register's low 12 bits; software white balance:
 *        the red gain, 0 to 200)
 * @param valueB the second value (white balance: blue/U, bits 12 to 23; software white balance: the
 *        blue gain, 0 to 200)
 * @param broadcast true: the write goes to every camera on the bus (broadcast)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) for an
 *         identifier without a record (14, above 25), a manual value outside the camera's range, or a
 *         software gain above 200 (nothing is written); VistrelNotSupported (19) when the camera lacks the
 *         property or the asked mode, and for a broadcast on a USB camera; VistrelFailed (8) when an access
 *         fails; for 19 to 24, what the camera's special feature block gives
 */
ZYN_VISTREL_API VistrelResult vistrelSetProperty(ZYNCameraContext* ctx, uint32_t property, bool onePush,
                                                 bool onOff, bool autoMode, uint32_t valueA, uint32_t valueB,
                                                 bool broadcast);
/**
 * Sets a property's absolute (physical unit) value.
 * @param ctx the camera context
 * @param property the property (enum VistrelCameraProperty, 0 to 25)
 * @param value the value
 * @param broadcast true: the write goes to every camera on the bus (broadcast)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelNotSupported (19) for
 *         properties 19 to 25, those without absolute control and a broadcast on a USB camera;
 *         VistrelInvalidArgument (9) for a value that is not a number or lies outside the camera's range
 *         (nothing is written); VistrelFailed (8) for an identifier without a record or a failed access
 */
ZYN_VISTREL_API VistrelResult vistrelSetPropertyAbs(ZYNCameraContext* ctx, uint32_t property, float value,
                                                    bool broadcast);
/**
 * Writes every property's current setting to every camera on the bus.
 * @param ctx the camera context
 * @return VistrelOk (0), whatever each property's write gives; VistrelNotInitialized (20) without a bound
 *         camera; VistrelNotSupported (19) on a USB camera
 */
ZYN_VISTREL_API VistrelResult vistrelBroadcastAllProperties(ZYNCameraContext* ctx);

/**
 * What the camera offers for the external trigger.
 * @param ctx the camera context
 * @param present receives whether it has a trigger
 * @param readOut receives whether the state can be read
 * @param onOff receives whether it can be switched
 * @param polarity receives whether the polarity can be changed
 * @param valueRead receives whether the trigger input can be read
 * @param sourceMask receives the sources offered, one bit each
 * @param softwareTrigger receives whether a software trigger is offered
 * @param modeMask receives the trigger modes offered, one bit each
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelFailed (8) when the
 *         inquiry cannot be read (the outputs then say absent). Null outputs are skipped
 */
ZYN_VISTREL_API VistrelResult vistrelQueryTrigger(ZYNCameraContext* ctx, bool* present, bool* readOut,
                                                  bool* onOff, bool* polarity, bool* valueRead,
                                                  uint32_t* sourceMask, bool* softwareTrigger,
                                                  uint32_t* modeMask);
/**
 * The trigger's current state.
 * @param ctx the camera context
 * @param onOff receives whether it is on
 * @param polarity receives the polarity (1: active high)
 * @param source receives the source
 * @param rawValue receives the trigger input
 * @param mode receives the mode
 * @param parameter receives the mode's parameter
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelFailed (8) when the
 *         trigger register cannot be read. Null outputs are skipped
 */
ZYN_VISTREL_API VistrelResult vistrelGetTrigger(ZYNCameraContext* ctx, bool* onOff, uint32_t* polarity,
                                                uint32_t* source, uint32_t* rawValue, uint32_t* mode,
                                                uint32_t* parameter);
/**
 * Sets the trigger.
 * @param ctx the camera context
 * @param onOff true: on
 * @param polarity 1: active high, 0: active low
 * @param source the source
 * @param mode the mode
 * @param parameter the mode's parameter
 * @param broadcast true: the write goes to every camera on the bus (broadcast)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelNotSupported (19) for a
 *         broadcast on a USB camera; VistrelFailed (8) when the trigger register cannot be read or written
 */
ZYN_VISTREL_API VistrelResult vistrelSetTrigger(ZYNCameraContext* ctx, bool onOff, uint32_t polarity,
                                                uint32_t source, uint32_t mode, uint32_t parameter,
                                                bool broadcast);
/**
 * Fires the software trigger.
 * @param ctx the camera context
 * @param broadcast true: the write goes to every camera on the bus (broadcast)
 * @return VistrelOk (0) once both trigger registers (SOFTWARE_TRIGGER and the maker's asynchronous trigger)
 *         were written to, whether or not the camera took the writes; VistrelNotInitialized (20) without a
 *         bound camera; VistrelNotSupported (19) for a broadcast on a USB camera
 */
ZYN_VISTREL_API VistrelResult vistrelFireSoftwareTrigger(ZYNCameraContext* ctx, bool broadcast);

/**
 * Whether the camera's power can be switched.
 * @param ctx the camera context
 * @param available receives the answer
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         available is null; VistrelFailed (8) when BASIC_FUNC_INQ cannot be read
 */
ZYN_VISTREL_API VistrelResult vistrelQueryCameraPower(ZYNCameraContext* ctx, bool* available);
/**
 * Whether the camera is powered.
 * @param ctx the camera context
 * @param on receives the answer
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         on is null; VistrelFailed (8) when CAMERA_POWER cannot be read
 */
ZYN_VISTREL_API VistrelResult vistrelGetCameraPower(ZYNCameraContext* ctx, bool* on);
/**
 * Switches the camera's power.
 * @param ctx the camera context
 * @param on true: power on
 * @param broadcast true: the write goes to every camera on the bus (broadcast)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelNotSupported (19) for a
 *         broadcast on a USB camera; VistrelFailed (8) when the write fails
 */
ZYN_VISTREL_API VistrelResult vistrelSetCameraPower(ZYNCameraContext* ctx, bool on, bool broadcast);

/**
 * What the camera offers for its look-up table.
 * @param ctx the camera context
 * @param present receives whether it has one
 * @param channels receives the number of channels
 * @param on receives whether it is in use
 * @param bitDepth receives the bits per entry
 * @param entries receives the entries per channel
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelFailed (8) when the
 *         inquiry cannot be read (present then false); a camera without a table gives 0 with present false
 */
ZYN_VISTREL_API VistrelResult vistrelQueryLookUpTable(ZYNCameraContext* ctx, bool* present,
                                                      uint32_t* channels, bool* on, uint32_t* bitDepth,
                                                      uint32_t* entries);
/**
 * Switches the look-up table on or off.
 * @param ctx the camera context
 * @param on true: in use
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelNotSupported (19) when the
 *         camera has no table, or has no switch and off is asked; VistrelFailed (8) when a register access
 *         fails
 */
ZYN_VISTREL_API VistrelResult vistrelEnableLookUpTable(ZYNCameraContext* ctx, bool on);
/**
 * Reads one channel of the look-up table.
 * @param ctx the camera context
 * @param channel the channel
 * @param entries receives the entries (as many as vistrelQueryLookUpTable gives)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         entries is null or the channel is not below the count; VistrelNotSupported (19) without a table or
 *         with a depth no entry can hold (0, above 32); VistrelFailed (8), VistrelBusTransferFailed (5) or
 *         VistrelTransferTimeout (29) when a register or the table block cannot be read
 */
ZYN_VISTREL_API VistrelResult vistrelGetLookUpTableChannel(ZYNCameraContext* ctx, uint32_t channel,
                                                           uint32_t* entries);
/**
 * Writes one channel of the look-up table.
 * @param ctx the camera context
 * @param channel the channel
 * @param entries the entries (as many as vistrelQueryLookUpTable gives)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         entries is null or the channel is not below the count; VistrelNotSupported (19) without a table or
 *         with a depth no entry can hold (0, above 32); VistrelFailed (8), VistrelBusTransferFailed (5) or
 *         VistrelTransferTimeout (29) when a register or the table block cannot be read or written
 */
ZYN_VISTREL_API VistrelResult vistrelSetLookUpTableChannel(ZYNCameraContext* ctx, uint32_t channel,
                                                           const uint32_t* entries);

/** @} */

/** @addtogroup modes
 * @{ */

/**
 * Whether the camera offers a video mode at a frame rate.
 * @param ctx the camera context
 * @param videoMode enum VistrelVideoMode
 * @param frameRate enum VistrelFrameRate
 * @param supported receives the answer
 * @param checkBandwidth true: it must also fit the bus's bandwidth
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         supported is null; VistrelUnknownMode (24) for VideoModeCurrent, a mode the tables do not hold or a
 *         rate index out of range; VistrelFailed (8) when an inquiry register cannot be read. A mode that
 *         does not fit the bus (with checkBandwidth) gives 0 with supported false
 */
ZYN_VISTREL_API VistrelResult vistrelIsVideoModeSupported(ZYNCameraContext* ctx, uint32_t videoMode,
                                                          uint32_t frameRate, bool* supported,
                                                          bool checkBandwidth);
/**
 * Whether a video mode at a frame rate fits the bus's bandwidth.
 * @param ctx the camera context
 * @param videoMode enum VistrelVideoMode
 * @param frameRate enum VistrelFrameRate
 * @param fits receives the answer
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         fits is null
 */
ZYN_VISTREL_API VistrelResult vistrelCheckVideoModeBandwidth(ZYNCameraContext* ctx, uint32_t videoMode,
                                                             uint32_t frameRate, bool* fits);
/**
 * The camera's current video mode and frame rate.
 * @param ctx the camera context
 * @param videoMode receives the mode (enum VistrelVideoMode)
 * @param frameRate receives the rate (enum VistrelFrameRate)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelFailed (8) when a register
 *         cannot be read; VistrelUnknownMode (24) when the camera is in a mode the tables do not hold. In
 *         Format 7 the mode is VideoModeCustomImage and the rate FrameRateCustom. Null outputs are skipped
 */
ZYN_VISTREL_API VistrelResult vistrelGetVideoModeAndFrameRate(ZYNCameraContext* ctx, uint32_t* videoMode,
                                                              uint32_t* frameRate);
/**
 * Sets the camera's video mode and frame rate.
 * @param ctx the camera context
 * @param videoMode enum VistrelVideoMode
 * @param frameRate enum VistrelFrameRate
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) for
 *         VideoModeCurrent or VideoModeCustomImage (a custom image is set with
 *         vistrelSetCustomImageSettings); VistrelUnknownMode (24) for a mode or rate the tables do not hold,
 *         the camera does not offer or the bus cannot carry; VistrelFailed (8) when a register cannot be read
 *         or written
 */
ZYN_VISTREL_API VistrelResult vistrelSetVideoModeAndFrameRate(ZYNCameraContext* ctx, uint32_t videoMode,
                                                              uint32_t frameRate);

/** @} */

/** @addtogroup format7
 * @{ */

/**
 * What the camera offers in a custom image (Format 7) mode.
 * @param ctx the camera context
 * @param mode the custom mode, 0 to 7
 * @param out receives the record
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         out is null or the mode is above 7; VistrelFailed (8) when the camera's registers cannot be read. A
 *         mode the camera does not offer gives 0 with available false
 */
ZYN_VISTREL_API VistrelResult vistrelGetCustomImageInfo(ZYNCameraContext* ctx, uint32_t mode,
                                                        CustomImageInfo* out);
/**
 * Not guarded: null only when the context has no camera; a mode above 7 gives mode 0's record.
 * @param ctx the camera context
 * @param mode the custom mode; above 7 gives mode 0's record
 * @return the record, owned by the context; null only when the context has no camera
 */
ZYN_VISTREL_API const CustomModeRecord* vistrelGetCustomImageModeRecord(ZYNCameraContext* ctx, uint32_t mode);
/**
 * Sets a custom mode's image without starting the stream.
 * @param ctx the camera context
 * @param mode the custom mode, 0 to 7
 * @param settings the image position, size, pixel format and packet size
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         settings is null, for a mode above 7 or one the camera does not offer, a width or height of 0, or a
 *         bytesPerPacket of 0 without a percent in (0, 100]; VistrelUnknownMode (24) for a pixel format the
 *         mode lacks; VistrelCustomImageRejected (25) when the camera flags the values; VistrelNotSupported
 *         (19) when the mode's registers cannot be reached; VistrelFailed (8) when a register cannot be read
 *         or written or the camera reports no packet size
 */
ZYN_VISTREL_API VistrelResult vistrelSetCustomImageSettings(ZYNCameraContext* ctx, uint32_t mode,
                                                            const CustomImageSettings* settings);
/**
 * The custom mode and image the context remembers.
 * @param ctx the camera context
 * @param mode receives the mode (VISTREL_CUSTOM_MODE_NONE when none is remembered)
 * @param out receives the settings
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) when
 *         mode or out is null; VistrelFailed (8) when the camera is not in Format 7, a register cannot be
 *         read, or it reports a packet unit with a maximum of 0
 */
ZYN_VISTREL_API VistrelResult vistrelGetCustomImageSettings(ZYNCameraContext* ctx, uint32_t* mode,
                                                            CustomImageSettings* out);
/**
 * packetInfo: unit bytes per packet, maximum, and the largest packet size that divides the frame.
 * @param ctx the camera context
 * @param mode the custom mode, 0 to 7
 * @param settings the image to ask about
 * @param packetInfo receives the unit bytes per packet, the maximum, and the largest packet size that
 *        divides the frame
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9) for a
 *         null argument, a mode above 7 or one the camera does not offer, or a width or height of 0;
 *         VistrelCustomImageRejected (25) when the camera flags the values; VistrelNotSupported (19) when the
 *         mode's registers cannot be reached; VistrelFailed (8) when no packet size divides the frame
 */
ZYN_VISTREL_API VistrelResult vistrelQueryCustomImage(ZYNCameraContext* ctx, uint32_t mode,
                                                      const CustomImageSettings* settings,
                                                      uint32_t packetInfo[3]);

/** @} */

/** @addtogroup features
 * @{ */

/**
 * Switches the core's sensor-specific filtering for the bound camera on or off; switching it on
 * prepares its work buffer (one byte per pixel of the current image). No camera register is written.
 * @param ctx the camera context
 * @param on true: on
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera
 */
ZYN_VISTREL_API VistrelResult vistrelSetSensorFilters(ZYNCameraContext* ctx, bool on);
/**
 * Switches the sensor filters on where the camera's boards call for them (main board 0x00A1 with a
 * sensor board of family 0x001) and off for every other camera, then prepares the work buffer.
 * @param ctx the camera context
 * @return VistrelOk (0), also when the board registers cannot be read (the filters are then off);
 *         VistrelNotInitialized (20) without a bound camera
 */
ZYN_VISTREL_API VistrelResult vistrelEnableSensorFilters(ZYNCameraContext* ctx);

/** @} */

/** @addtogroup registers
 * @{ */

/**
 * Reads a register of a node's physical layer.
 * @param ctx the camera context
 * @param node the node number
 * @param page the register page
 * @param port the port
 * @param registerNumber the register
 * @param value receives the value
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelFailed (8) when the
 *         register cannot be read
 */
ZYN_VISTREL_API VistrelResult vistrelReadPhyRegister(ZYNCameraContext* ctx, uint32_t node, uint32_t page,
                                                     uint32_t port, uint32_t registerNumber, uint32_t* value);
/**
 * Reads a processor register of the host (the C1E enable is bit 25 of
 * VISTREL_PROCESSOR_REGISTER_MISC_ENABLE).
 * @param ctx the camera context
 * @param io in: the register number; out: its value
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelFailed (8) when the
 *         register cannot be read
 */
ZYN_VISTREL_API VistrelResult vistrelGetC1EStatus(ZYNCameraContext* ctx, ProcessorRegisterRequest* io);
/**
 * buffer null: *quadlets = the map's length.
 * @param ctx the camera context
 * @param buffer receives the map's quadlets; null: only the length is asked
 * @param quadlets in: the buffer's room; out: the map's length
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelNotSupported (19) on a USB
 *         camera; VistrelInvalidArgument (9) when buffer and quadlets are both null; VistrelFailed (8) when
 *         the map cannot be read or the buffer's room is too small (quadlets then holds the length)
 */
ZYN_VISTREL_API VistrelResult vistrelGetTopologyMap(ZYNCameraContext* ctx, uint32_t* buffer,
                                                    uint32_t* quadlets);
/**
 * Not guarded. Called first with null texts and null voltage outputs to learn the text sizes, then with
 * buffers of those sizes. When *voltageCount differs from the node's count it is updated and, when the
 * count is not 0, *voltages receives a new zeroed table allocated with malloc that the caller frees
 * with free().
 * @param ctx the camera context
 * @param node the node number
 * @param vendorTextSize in: vendorText's size; out: the size needed
 * @param vendorText receives the vendor text, or null to learn its size
 * @param modelTextSize in: modelText's size; out: the size needed
 * @param modelText receives the model text, or null to learn its size
 * @param chipIdLow receives the low part of the chip id
 * @param voltages receives a malloc'ed table when the count changes (the caller frees it)
 * @param voltageCount in: the caller's count; out: the node's
 * @return VistrelOk (0); VistrelFailed (8) when the context has no camera to reach the bus through, or the
 *         node cannot be read
 */
ZYN_VISTREL_API VistrelResult vistrelGetNodeDetails(ZYNCameraContext* ctx, uint16_t node,
                                                    uint32_t* vendorTextSize, char* vendorText,
                                                    uint32_t* modelTextSize, char* modelText,
                                                    double* chipIdLow, double** voltages,
                                                    uint32_t* voltageCount);

/** @} */

#ifdef __cplusplus
}
#endif

/* ---------------------------------------------------------------------------------------------- */
/* Layout checks                                                                                  */
/* ---------------------------------------------------------------------------------------------- */

ZYN_STATIC_ASSERT(sizeof(bool) == 1, "bool fields are one byte");
ZYN_STATIC_ASSERT(sizeof(float) == 4, "float fields are IEEE single precision");

ZYN_STATIC_ASSERT(offsetof(CameraInfo, serialNumber) == 0, "CameraInfo.serialNumber");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, isColor) == 4, "CameraInfo.isColor");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, cameraType) == 8, "CameraInfo.cameraType");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, modelName) == 12, "CameraInfo.modelName");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, sensorDescription) == 524, "CameraInfo.sensorDescription");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, sensorResolution) == 1036, "CameraInfo.sensorResolution");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, vendorName) == 1548, "CameraInfo.vendorName");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, dcamVersion) == 2060, "CameraInfo.dcamVersion");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, busIndex) == 2064, "CameraInfo.busIndex");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, nodeNumber) == 2068, "CameraInfo.nodeNumber");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, maximumSpeed) == 2072, "CameraInfo.maximumSpeed");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, asynchronousSpeed) == 2076, "CameraInfo.asynchronousSpeed");
ZYN_STATIC_ASSERT(offsetof(CameraInfo, isochronousSpeed) == 2080, "CameraInfo.isochronousSpeed");
ZYN_STATIC_ASSERT(sizeof(CameraInfo) == 2084, "CameraInfo size");

ZYN_STATIC_ASSERT(offsetof(CustomImageSettings, bytesPerPacket) == 16, "CustomImageSettings.bytesPerPacket");
ZYN_STATIC_ASSERT(offsetof(CustomImageSettings, percent) == 20, "CustomImageSettings.percent");
ZYN_STATIC_ASSERT(offsetof(CustomImageSettings, pixelFormat) == 24, "CustomImageSettings.pixelFormat");
ZYN_STATIC_ASSERT(sizeof(CustomImageSettings) == 28, "CustomImageSettings size");

ZYN_STATIC_ASSERT(offsetof(CustomImageInfo, maxWidth) == 4, "CustomImageInfo.maxWidth");
ZYN_STATIC_ASSERT(offsetof(CustomImageInfo, pixelFormats) == 28, "CustomImageInfo.pixelFormats");
ZYN_STATIC_ASSERT(sizeof(CustomImageInfo) == 32, "CustomImageInfo size");

ZYN_STATIC_ASSERT(offsetof(CustomModeRecord, available) == 8, "CustomModeRecord.available");
ZYN_STATIC_ASSERT(offsetof(CustomModeRecord, maxWidth) == 12, "CustomModeRecord.maxWidth");
ZYN_STATIC_ASSERT(offsetof(CustomModeRecord, colorCodingId) == 44, "CustomModeRecord.colorCodingId");
ZYN_STATIC_ASSERT(offsetof(CustomModeRecord, bytesPerPacket) == 72, "CustomModeRecord.bytesPerPacket");
ZYN_STATIC_ASSERT(offsetof(CustomModeRecord, lastPixelFormat) == 96, "CustomModeRecord.lastPixelFormat");
ZYN_STATIC_ASSERT(sizeof(CustomModeRecord) == 100, "CustomModeRecord size");

ZYN_STATIC_ASSERT(sizeof(BusEventTime) == 8, "BusEventTime size");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body) == 4, "BusEventRecord body");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.reset.busNumber) == 4, "RESET bus number");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.reset.time) == 8, "RESET time");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.device.camera.name) == 4, "camera name");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.device.camera.serialNumber) == 132, "serial number");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.device.camera.busNumber) == 136, "bus number");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.device.camera.nodeNumber) == 140, "node number");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.device.time) == 144, "ARRIVAL time");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.device.errorCode) == 152, "ERROR code");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.image.sequenceNumber) == 144, "IMAGE sequence number");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.image.byteCount) == 148, "IMAGE byte count");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.image.time) == 152, "IMAGE time");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.transfer.registerOffset) == 144, "register offset");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.transfer.value) == 148, "value");
ZYN_STATIC_ASSERT(offsetof(BusEventRecord, body.transfer.status) == 152, "status text");
ZYN_STATIC_ASSERT(sizeof(BusEventTransferData) + 4 == BUS_EVENT_RECORD_SIZE, "status text ends at 423");
ZYN_STATIC_ASSERT(sizeof(BusEventRecord) == BUS_EVENT_RECORD_SIZE, "BusEventRecord size");

ZYN_STATIC_ASSERT(offsetof(ImageRecord, rows) == 0, "ImageRecord.rows");
ZYN_STATIC_ASSERT(offsetof(ImageRecord, columns) == 4, "ImageRecord.columns");
ZYN_STATIC_ASSERT(offsetof(ImageRecord, rowIncrement) == 8, "ImageRecord.rowIncrement");
ZYN_STATIC_ASSERT(offsetof(ImageRecord, opaque0) == 12, "ImageRecord.opaque0");
ZYN_STATIC_ASSERT(offsetof(ImageRecord, opaque1) == 16, "ImageRecord.opaque1");
ZYN_STATIC_ASSERT(offsetof(ImageRecord, data) == 40, "ImageRecord.data (64-bit layout)");
ZYN_STATIC_ASSERT(offsetof(ImageRecord, opaqueFlag) == 48, "ImageRecord.opaqueFlag");
ZYN_STATIC_ASSERT(offsetof(ImageRecord, pixelFormat) == 52, "ImageRecord.pixelFormat");
ZYN_STATIC_ASSERT(sizeof(ImageRecord) == 56, "ImageRecord size");

ZYN_STATIC_ASSERT(offsetof(ProcessorRegisterRequest, valueLow) == 8, "processor register value");
ZYN_STATIC_ASSERT(sizeof(ProcessorRegisterRequest) == 44, "ProcessorRegisterRequest size");

#endif /* ZYN_VISTREL_H */
