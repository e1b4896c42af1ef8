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

/* Symbol visibility is hidden by default; only the C operations are exported. */
#if defined(__GNUC__)
#define ZYN_VISTREL_API __attribute__((visibility("default")))
#else
#define ZYN_VISTREL_API
#endif

/* Compile-time checks usable from C99, C11 and C++. */
#if defined(__cplusplus)
#define ZYN_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZYN_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define ZYN_STATIC_ASSERT_JOIN2(a, b) a##b
#define ZYN_STATIC_ASSERT_JOIN(a, b) ZYN_STATIC_ASSERT_JOIN2(a, b)
/* C99 has no static assertion: a negative array size stops the build instead. The counter keeps
 * the names apart across headers, where line numbers may coincide. */
#if defined(__COUNTER__)
#define ZYN_STATIC_ASSERT(cond, msg) \
    typedef char ZYN_STATIC_ASSERT_JOIN(zyn_static_assert_, __COUNTER__)[(cond) ? 1 : -1]
#else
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

/** The camera context: created by the SDK, opaque to hosts, defined inside the core. */
typedef struct ZYNCameraContext ZYNCameraContext;

/** Context kind: which cameras a context accepts. */
enum VistrelContextKind {
    VistrelContextKindStereo = 0,  /**< the stereo camera family's SDK */
    VistrelContextKindVistrel = 1, /**< this SDK */
    VistrelContextKindSpherical =
        2 /* the spherical camera family's SDK; any other value accepts every camera */
};

/* ---------------------------------------------------------------------------------------------- */
/* Error codes: the 32-bit result of every vistrel* operation                                     */
/* ---------------------------------------------------------------------------------------------- */

/** The result of every vistrel* operation: 0 (VistrelOk) or a code of enum VistrelErrorCode. */
typedef uint32_t VistrelResult;

/** The codes a VistrelResult carries. */
enum VistrelErrorCode {
    VistrelOk = 0,
    VistrelAlreadyStarted = 2,    /**< the context's stream runs; refused while it runs */
    VistrelBusTransferFailed = 5, /**< a block transfer, or a register write during stream start, failed */
    VistrelFailed = 8, /**< register access or driver request failed, no camera, inconsistent state */
    VistrelInvalidArgument = 9, /**< null out-pointer, index or value out of range, unknown property */
    VistrelTransferFailed = 12, /**< an image transfer could not be submitted or waited for */
    VistrelDeviceRefused = 13,  /**< the driver or device refused a request */
    VistrelIsoStopFailed = 14,  /**< writing 0 to ISO_EN failed */
    VistrelOutOfMemory = 15,    /**< image buffers do not fit or could not be allocated */
    VistrelNotSupported = 19,   /**< the camera lacks the feature, or broadcast on a device of kind 4 */
    VistrelNotInitialized = 20, /**< the context has no camera bound */
    VistrelNotStarted = 21,     /**< stop asked of a context that is not started */
    VistrelNoResources = 22,    /**< the driver is out of resources, or the mode has no frame size */
    VistrelWrongCamera = 23, /**< camera does not suit the context kind, or the driver refused to stream */
    VistrelUnknownMode = 24, /**< video mode, frame rate or pixel format not in the tables or not offered */
    VistrelCustomImageRejected = 25, /**< the camera flagged the custom image values as invalid */
    VistrelTransferUnsupported = 28, /**< the driver does not support the buffer request */
    VistrelTransferTimeout = 29,     /**< a block transfer timed out in the driver */
    VistrelBufferTooSmall = 31       /**< a caller's array is too small; the needed count is returned */
};

/* ---------------------------------------------------------------------------------------------- */
/* Speeds, device kinds, camera types                                                             */
/* ---------------------------------------------------------------------------------------------- */

/** Speed values (not codes): what contexts, camera objects and identity records carry. */
enum VistrelBusSpeed {
    VistrelSpeedS100 = 1,
    VistrelSpeedS200 = 2,
    VistrelSpeedS400 = 4,
    VistrelSpeedS800 = 8,
    VistrelSpeedS1600 = 16,
    VistrelSpeedS3200 = 32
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
    VistrelCameraTypeUnknown = -1,
    VistrelCameraTypeTrivantel = 0,
    VistrelCameraTypeLumetra = 1,
    VistrelCameraTypeTessaline = 2,
    VistrelCameraTypeIxo = 3,
    VistrelCameraTypeOrbinax = 4,
    VistrelCameraTypeZentorbal = 5,
    VistrelCameraTypeKarvodan = 6,
    VistrelCameraTypeMarzeno = 7,
    VistrelCameraTypeOrna = 8,
    VistrelCameraTypeTessalineExpress = 9,
    VistrelCameraTypeBravelinto = 10,
    VistrelCameraTypeTrivantelII = 11,
    VistrelCameraTypeTessaline2 = 12,
    VistrelCameraTypeOrna2 = 13,
    VistrelCameraTypeLumetraMV = 14,
    VistrelCameraTypeZentorbal2 = 15,
    VistrelCameraTypeZentorbal3 = 16, /**< also the Zentorbal QV3 */
    VistrelCameraTypeBrevanthium = 17,
    VistrelCameraTypeOrbinax3 = 18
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
    uint32_t nodeNumber;   /**< low 6 bits of the node identifier */
    uint32_t maximumSpeed; /**< speed values (enum VistrelBusSpeed) */
    uint32_t asynchronousSpeed; /**< speed of asynchronous transfers (enum VistrelBusSpeed) */
    uint32_t isochronousSpeed; /**< speed of isochronous streaming (enum VistrelBusSpeed) */
} CameraInfo;

/* ---------------------------------------------------------------------------------------------- */
/* Property identifiers                                                                           */
/* ---------------------------------------------------------------------------------------------- */

/** 0 to 18: IIDC features; 19 to 24: the maker's special properties; 25: the software white balance
 * kept in the context. 14 has no entry: every operation on it fails. */
typedef uint32_t CameraProperty;

/** The property identifiers (CameraProperty values). */
enum VistrelCameraProperty {
    CameraPropertyBrightness = 0,
    CameraPropertyAutoExposure = 1,
    CameraPropertySharpness = 2,
    CameraPropertyWhiteBalance = 3,
    CameraPropertyHue = 4,
    CameraPropertySaturation = 5,
    CameraPropertyGamma = 6,
    CameraPropertyShutter = 7,
    CameraPropertyGain = 8,
    CameraPropertyIris = 9,
    CameraPropertyFocus = 10,
    CameraPropertyTemperature = 11,
    CameraPropertyTriggerMode = 12,
    CameraPropertyTriggerDelay = 13,
    CameraPropertyFrameRate = 15,
    CameraPropertyZoom = 16,
    CameraPropertyPan = 17,
    CameraPropertyTilt = 18,
    CameraPropertyDeltaGainTop = 19,
    CameraPropertyDeltaGainLeft = 20,
    CameraPropertyAutoGainLow = 21,
    CameraPropertyAutoGainHigh = 22,
    CameraPropertyAutoShutterLow = 23,
    CameraPropertyAutoShutterHigh = 24,
    CameraPropertySoftwareWhiteBalance = 25
};
/** The number of property identifiers (0 to 25). */
#define VISTREL_PROPERTY_COUNT 26u

/* ---------------------------------------------------------------------------------------------- */
/* Video modes and frame rates                                                                    */
/* ---------------------------------------------------------------------------------------------- */

/** A video mode (enum VistrelVideoMode). */
typedef uint32_t VideoMode;

/** The video modes: IIDC formats 0 to 2, their modes, and the custom image modes. */
enum VistrelVideoMode {
    VideoMode160x120Yuv444 = 10000,
    VideoMode320x240Yuv422 = 10001,
    VideoMode640x480Yuv411 = 10002,
    VideoMode640x480Yuv422 = 10003,
    VideoMode640x480Rgb = 10004,
    VideoMode640x480Y8 = 10005,
    VideoMode640x480Y16 = 10006,
    VideoMode800x600Yuv422 = 10007,
    VideoMode800x600Rgb = 10008,
    VideoMode800x600Y8 = 10009,
    VideoMode800x600Y16 = 10010,
    VideoMode1024x768Yuv422 = 10011,
    VideoMode1024x768Rgb = 10012,
    VideoMode1024x768Y8 = 10013,
    VideoMode1024x768Y16 = 10014,
    VideoMode1280x960Yuv422 = 10015,
    VideoMode1280x960Rgb = 10016,
    VideoMode1280x960Y8 = 10017,
    VideoMode1280x960Y16 = 10018,
    VideoMode1600x1200Yuv422 = 10019,
    VideoMode1600x1200Rgb = 10020,
    VideoMode1600x1200Y8 = 10021,
    VideoMode1600x1200Y16 = 10022,
    VideoModeOrbinax1024x768 = 10023,
    VideoModeOrbinax512x384 = 10024,
    VideoModeOrbinax256x192 = 10025,
    VideoModeOrbinax128x96 = 10026,
    VideoModeOldFirmwareLoResZentorbal = 10027,
    VideoModeCustomImage = 10100, /**< Format 7 */
    VideoModeCurrent = 10101      /**< the mode that is set now (accepted by some operations) */
};

/** A frame rate index (enum VistrelFrameRate). */
typedef uint32_t FrameRate;

/** Frame rate indices: the IIDC register value of index r (0 to 7) is r << 29. */
enum VistrelFrameRate {
    FrameRate1_875 = 0,
    FrameRate3_75 = 1,
    FrameRate7_5 = 2,
    FrameRate15 = 3,
    FrameRate30 = 4,
    FrameRate60 = 5,
    FrameRate120 = 6,
    FrameRate240 = 7,
    FrameRateCustom = 9,  /**< the custom image (Format 7) rate */
    FrameRateCurrent = 10 /**< the current rate; in the support test, any rate */
};

/** Custom image (Format 7) modes 0 to 7. */
#define VISTREL_CUSTOM_MODE_COUNT 8u
/** The remembered custom image mode of a context when none is remembered. */
#define VISTREL_CUSTOM_MODE_NONE 0xFFFFFFFFu

/* ---------------------------------------------------------------------------------------------- */
/* Pixel formats                                                                                  */
/* ---------------------------------------------------------------------------------------------- */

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

/* ---------------------------------------------------------------------------------------------- */
/* Custom image (Format 7) records                                                                */
/* ---------------------------------------------------------------------------------------------- */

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

/* ---------------------------------------------------------------------------------------------- */
/* Bus event record (424 bytes, carried whole between processes)                                  */
/* ---------------------------------------------------------------------------------------------- */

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
    uint16_t hour; /**< hour of the day */
    uint16_t minute; /**< minute */
    uint16_t second; /**< second */
    uint16_t millisecond; /**< millisecond */
} BusEventTime;

/** The camera a record speaks of (bytes 4 to 143 of every kind but RESET). */
typedef struct BusEventCamera {
    char name[BUS_EVENT_CAMERA_NAME_SIZE]; /**< cut to 127 characters plus NUL */
    uint32_t serialNumber; /**< the camera's serial number */
    int32_t busNumber; /**< host adapter number */
    int32_t nodeNumber; /**< physical node number, low 6 bits of the node id */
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
    VistrelBusMessageDeviceArrival = 3,
    VistrelBusMessageDeviceRemoval = 4
};

/** Called on the delivery thread: (user value, message code, parameter). */
typedef void (*VistrelBusCallback)(void* user, int32_t code, uint32_t parameter);

/* ---------------------------------------------------------------------------------------------- */
/* Image record (64-bit layout, little-endian)                                                    */
/* ---------------------------------------------------------------------------------------------- */

/** The image hosts hand to the graph window and that vistrelConvertImage reads and writes. The
 * opaque fields travel with the record; the GUI never interprets them. */
typedef struct ImageRecord {
    int32_t rows; /**< image height, rows */
    int32_t columns; /**< image width, pixels */
    int32_t rowIncrement; /**< bytes from the start of one row to the next */
    uint32_t opaque0; /**< travels with the record, not interpreted */
    uint32_t opaque1[5]; /**< travel with the record, not interpreted */
    uint8_t* data; /**< rows x rowIncrement bytes; null: the pages ignore the record */
    uint8_t opaqueFlag; /**< travels with the record, not interpreted */
    uint32_t pixelFormat; /**< PixelFormat */
} ImageRecord;

/* ---------------------------------------------------------------------------------------------- */
/* Processor register request (44 bytes, in and out)                                              */
/* ---------------------------------------------------------------------------------------------- */

/** The processor's miscellaneous-enable register; bit 25 of its value is the C1E enable. */
#define VISTREL_PROCESSOR_REGISTER_MISC_ENABLE 416u

typedef struct ProcessorRegisterRequest {
    uint32_t registerNumber; /**< the processor register to read */
    uint32_t reserved; /**< 0 */
    uint32_t valueLow; /**< the 64-bit register value, low half first */
    uint32_t valueHigh; /**< high half of the register value */
    uint8_t unused[28]; /**< 0 */
} ProcessorRegisterRequest;

/* ---------------------------------------------------------------------------------------------- */
/* SDK functions for hosts                                                                        */
/* ---------------------------------------------------------------------------------------------- */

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
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelDestroyContext(ZYNCameraContext* ctx);
/**
 * Binds the camera with this index (plus the context's index offset).
 * @param ctx the camera context
 * @param index index into the bus's camera list, as vistrelEnumerateCameras orders it
 * @return VistrelOk (0); VistrelWrongCamera (23) when the camera does not suit the context kind;
 *         otherwise another code of enum VistrelErrorCode
 */
ZYN_VISTREL_API VistrelResult vistrelInitialize(ZYNCameraContext* ctx, uint32_t index);
/**
 * The next frame (lock-next start) or the latest one (lock-latest start) of a started context; the
 * record's buffer stays the caller's until vistrelReleaseImage.
 * @param ctx the camera context
 * @param out receives the image; its buffer stays the caller's until vistrelReleaseImage
 * @param timeoutMs how long to wait for a frame, in milliseconds
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelGrabImage(ZYNCameraContext* ctx, ImageRecord* out, uint32_t timeoutMs);
/**
 * Hands a grabbed image's buffer back to the stream.
 * @param ctx the camera context
 * @param image an image vistrelGrabImage filled
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelReleaseImage(ZYNCameraContext* ctx, const ImageRecord* image);
/**
 * Converts in to out->pixelFormat (BGRU from every format); out->data must hold rows x columns x 4
 * bytes for BGRU.
 * @param ctx the camera context
 * @param in the source image
 * @param out the destination: pixelFormat set, data holding rows x columns x 4 bytes for BGRU
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelConvertImage(ZYNCameraContext* ctx, const ImageRecord* in,
                                                  ImageRecord* out);

/* ---------------------------------------------------------------------------------------------- */
/* Core operations answered by the context or orchestrating several parts                         */
/* ---------------------------------------------------------------------------------------------- */

/**
 * count in: the array's room; out: the number of cameras (31 when the room is too small).
 * @param cameras array that receives one identity record per camera
 * @param count in: the array's room; out: the number of cameras
 * @return VistrelOk (0); VistrelBufferTooSmall (31) when the room is too small (count then holds the
 *         number needed); VistrelInvalidArgument (9) when count is null
 */
ZYN_VISTREL_API VistrelResult vistrelEnumerateCameras(CameraInfo* cameras, uint32_t* count);
/**
 * Binds the camera with this serial number.
 * @param ctx the camera context
 * @param serialNumber the camera's serial number
 * @return VistrelOk (0); VistrelWrongCamera (23) when the camera does not suit the context kind;
 *         otherwise another code of enum VistrelErrorCode
 */
ZYN_VISTREL_API VistrelResult vistrelInitializeFromSerialNumber(ZYNCameraContext* ctx, uint32_t serialNumber);
/**
 * The identity of the bound camera.
 * @param ctx the camera context
 * @param out receives the identity record
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelInvalidArgument (9)
 *         when out is null
 */
ZYN_VISTREL_API VistrelResult vistrelGetCameraInfo(ZYNCameraContext* ctx, CameraInfo* out);

/**
 * Starts the stream in the current video mode, delivering every frame in turn (vistrelGrabImage waits
 * for the next one).
 * @param ctx the camera context
 * @return VistrelOk (0); VistrelAlreadyStarted (2) while the stream runs; otherwise another code of
 *         enum VistrelErrorCode
 */
ZYN_VISTREL_API VistrelResult vistrelStartLockNext(ZYNCameraContext* ctx);
/**
 * Starts the stream in the current video mode, delivering the latest frame (vistrelGrabImage returns
 * the newest one).
 * @param ctx the camera context
 * @return VistrelOk (0); VistrelAlreadyStarted (2) while the stream runs; otherwise another code of
 *         enum VistrelErrorCode
 */
ZYN_VISTREL_API VistrelResult vistrelStartLockLatest(ZYNCameraContext* ctx);
/**
 * Starts the stream in a custom image (Format 7) mode, lock-next.
 * @param ctx the camera context
 * @param mode the custom mode, 0 to 7
 * @param settings the image position, size, pixel format and packet size
 * @return VistrelOk (0); VistrelAlreadyStarted (2) while the stream runs; otherwise another code of
 *         enum VistrelErrorCode; VistrelCustomImageRejected (25) when the camera flags the values
 */
ZYN_VISTREL_API VistrelResult vistrelStartCustomImageLockNext(ZYNCameraContext* ctx, uint32_t mode,
                                                              const CustomImageSettings* settings);
/**
 * Starts the stream in a custom image (Format 7) mode, lock-latest.
 * @param ctx the camera context
 * @param mode the custom mode, 0 to 7
 * @param settings the image position, size, pixel format and packet size
 * @return VistrelOk (0); VistrelAlreadyStarted (2) while the stream runs; otherwise another code of
 *         enum VistrelErrorCode; VistrelCustomImageRejected (25) when the camera flags the values
 */
ZYN_VISTREL_API VistrelResult vistrelStartCustomImageLockLatest(ZYNCameraContext* ctx, uint32_t mode,
                                                                const CustomImageSettings* settings);
/**
 * Starts the stream in a given video mode and frame rate.
 * @param ctx the camera context
 * @param videoMode enum VistrelVideoMode
 * @param frameRate enum VistrelFrameRate
 * @param lockNext true: lock-next delivery; false: lock-latest
 * @return VistrelOk (0); VistrelAlreadyStarted (2) while the stream runs; otherwise another code of
 *         enum VistrelErrorCode
 */
ZYN_VISTREL_API VistrelResult vistrelStartWithMode(ZYNCameraContext* ctx, uint32_t videoMode,
                                                   uint32_t frameRate, bool lockNext);
/**
 * Stops a started context and starts it again as it was started.
 * @param ctx the camera context
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelRestart(ZYNCameraContext* ctx);
/**
 * Starts the stream in a custom image mode from single values.
 * @param ctx the camera context
 * @param mode the custom mode, 0 to 7
 * @param left left edge of the image, pixels
 * @param top top edge of the image, pixels
 * @param width image width, pixels
 * @param height image height, pixels
 * @param bytesPerPacket isochronous packet size, bytes
 * @param pixelFormat enum VistrelPixelFormat
 * @return VistrelOk (0); VistrelAlreadyStarted (2) while the stream runs; otherwise another code of
 *         enum VistrelErrorCode; VistrelCustomImageRejected (25) when the camera flags the values
 */
ZYN_VISTREL_API VistrelResult vistrelStartCustomImage(ZYNCameraContext* ctx, uint32_t mode, uint32_t left,
                                                      uint32_t top, uint32_t width, uint32_t height,
                                                      uint32_t bytesPerPacket, uint32_t pixelFormat);
/**
 * Stops the stream.
 * @param ctx the camera context
 * @return VistrelOk (0); VistrelNotStarted (21) when the context is not started; VistrelIsoStopFailed
 *         (14) when the camera did not stop
 */
ZYN_VISTREL_API VistrelResult vistrelStop(ZYNCameraContext* ctx);

/**
 * Speed values (enum VistrelBusSpeed); they take effect at the next initialisation.
 * @param ctx the camera context
 * @param asyncSpeed asynchronous transfers (enum VistrelBusSpeed)
 * @param isochSpeed isochronous streaming (enum VistrelBusSpeed)
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelSetBusSpeeds(ZYNCameraContext* ctx, uint32_t asyncSpeed,
                                                  uint32_t isochSpeed);
/**
 * The speeds the context uses.
 * @param ctx the camera context
 * @param asyncSpeed receives the asynchronous speed (enum VistrelBusSpeed)
 * @param isochSpeed receives the isochronous speed
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelGetBusSpeeds(ZYNCameraContext* ctx, uint32_t* asyncSpeed,
                                                  uint32_t* isochSpeed);

/**
 * The colour processing (demosaicing) method of the context.
 * @param ctx the camera context
 * @param method receives the method number
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelGetColorProcessingMethod(ZYNCameraContext* ctx, uint32_t* method);
/**
 * Sets the colour processing (demosaicing) method of the context.
 * @param ctx the camera context
 * @param method the method number
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelSetColorProcessingMethod(ZYNCameraContext* ctx, uint32_t method);

/**
 * The camera's current memory channel and how many it has.
 * @param ctx the camera context
 * @param current receives the current channel (0: factory defaults)
 * @param count receives the number of user channels
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelGetMemoryChannel(ZYNCameraContext* ctx, uint32_t* current,
                                                      uint32_t* count);
/**
 * Saves the camera's settings to a memory channel.
 * @param ctx the camera context
 * @param channel the user channel, 1 to the count
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelSaveToMemoryChannel(ZYNCameraContext* ctx, uint32_t channel);
/**
 * Restores the camera's settings from a memory channel.
 * @param ctx the camera context
 * @param channel the channel, 0 (factory defaults) to the count
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelRestoreFromMemoryChannel(ZYNCameraContext* ctx, uint32_t channel);

/**
 * "Unknown" when not initialised or unreadable. The text stays valid until the next call.
 * @param ctx the camera context
 * @return the text ("Unknown" when not initialised or unreadable), valid until the next call
 */
ZYN_VISTREL_API const char* vistrelGetFirmwareVersionText(ZYNCameraContext* ctx);
/**
 * The camera's firmware build time as text.
 * @param ctx the camera context
 * @return the text ("Unknown" when not initialised or unreadable), valid until the next call
 */
ZYN_VISTREL_API const char* vistrelGetFirmwareBuildTimeText(ZYNCameraContext* ctx);
/**
 * Null when not initialised.
 * @param ctx the camera context
 * @return Null when the context is not initialised, else the text, valid until the next call
 */
ZYN_VISTREL_API const char* vistrelGetDriverName(ZYNCameraContext* ctx);
/**
 * The version of the driver that serves the camera.
 * @param ctx the camera context
 * @return Null when the context is not initialised, else the text, valid until the next call
 */
ZYN_VISTREL_API const char* vistrelGetDriverVersion(ZYNCameraContext* ctx);

/**
 * Registers a function called on bus changes (enum VistrelBusMessage) on the delivery thread.
 * @param ctx the camera context
 * @param callback the function
 * @param user passed back to callback unchanged
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelRegisterBusCallback(ZYNCameraContext* ctx, VistrelBusCallback callback,
                                                         void* user);
/**
 * Removes the first registration of callback; it is not running on the delivery thread when this
 * returns, so the subscriber may free itself afterwards.
 * @param ctx the camera context
 * @param callback a function registered with vistrelRegisterBusCallback
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelUnregisterBusCallback(ZYNCameraContext* ctx,
                                                           VistrelBusCallback callback);

/**
 * The name of an IIDC control register.
 * @param offset the register's offset from the command base
 * @return the name, a static text
 */
ZYN_VISTREL_API const char* vistrelGetRegisterName(uint16_t offset);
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

/** The table of the camera core's operations, one entry per operation (laid out for C++ callers). */
struct VistrelCoreOperations;
/**
 * The camera core's operations as one versioned table, through which libraries built over this one
 * (the GUI library) reach the core. The table begins with its version and its size in bytes; an
 * operation the SDK lacks has a null entry, and entries beyond the size are absent.
 * @param version the table version the caller was built for
 * @return the SDK's table, valid for as long as the library is loaded
 */
ZYN_VISTREL_API const struct VistrelCoreOperations* vistrelGetCoreOperations(uint32_t version);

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

/* ---------------------------------------------------------------------------------------------- */
/* Core operations forwarded to a part of the camera (guarded: 20 without a camera)               */
/* ---------------------------------------------------------------------------------------------- */

/**
 * Reads a camera register.
 * @param ctx the camera context
 * @param offset the register's offset from the command base
 * @param value receives the value
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelReadRegister(ZYNCameraContext* ctx, uint32_t offset, uint32_t* value);
/**
 * Writes a camera register.
 * @param ctx the camera context
 * @param offset the register's offset from the command base
 * @param value the value
 * @param broadcast true: the write goes to every camera on the bus (broadcast)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelBusTransferFailed
 *         (5) or VistrelTransferTimeout (29) when the transfer fails; otherwise another code of enum
 *         VistrelErrorCode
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; VistrelBusTransferFailed
 *         (5) or VistrelTransferTimeout (29) when the transfer fails; otherwise another code of enum
 *         VistrelErrorCode
 */
ZYN_VISTREL_API VistrelResult vistrelWriteRegisterBlock(ZYNCameraContext* ctx, uint32_t addressLow,
                                                        uint16_t addressHigh, const uint32_t* buffer,
                                                        uint32_t quadlets);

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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @param valueA receives the value (white balance: the blue/U value)
 * @param valueB receives the second value (white balance: red/V), else 0
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelGetProperty(ZYNCameraContext* ctx, uint32_t property, bool* onePush,
                                                 bool* onOff, bool* autoMode, uint32_t* valueA,
                                                 uint32_t* valueB);
/**
 * A property's absolute (physical unit) value.
 * @param ctx the camera context
 * @param property the property (enum VistrelCameraProperty, 0 to 25)
 * @param value receives the value
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelGetPropertyAbs(ZYNCameraContext* ctx, uint32_t property, float* value);
/**
 * Sets a property.
 * @param ctx the camera context
 * @param property the property (enum VistrelCameraProperty, 0 to 25)
 * @param onePush true: start a one-push run
 * @param onOff true: on
 * @param autoMode true: automatic
 * @param valueA the value (white balance: blue/U)
 * @param valueB the second value (white balance: red/V)
 * @param broadcast true: the write goes to every camera on the bus (broadcast)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelSetPropertyAbs(ZYNCameraContext* ctx, uint32_t property, float value,
                                                    bool broadcast);
/**
 * Writes every property's current setting to every camera on the bus.
 * @param ctx the camera context
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelSetTrigger(ZYNCameraContext* ctx, bool onOff, uint32_t polarity,
                                                uint32_t source, uint32_t mode, uint32_t parameter,
                                                bool broadcast);
/**
 * Fires the software trigger.
 * @param ctx the camera context
 * @param broadcast true: the write goes to every camera on the bus (broadcast)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelFireSoftwareTrigger(ZYNCameraContext* ctx, bool broadcast);

/**
 * Whether the camera's power can be switched.
 * @param ctx the camera context
 * @param available receives the answer
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelQueryCameraPower(ZYNCameraContext* ctx, bool* available);
/**
 * Whether the camera is powered.
 * @param ctx the camera context
 * @param on receives the answer
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelGetCameraPower(ZYNCameraContext* ctx, bool* on);
/**
 * Switches the camera's power.
 * @param ctx the camera context
 * @param on true: power on
 * @param broadcast true: the write goes to every camera on the bus (broadcast)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelQueryLookUpTable(ZYNCameraContext* ctx, bool* present,
                                                      uint32_t* channels, bool* on, uint32_t* bitDepth,
                                                      uint32_t* entries);
/**
 * Switches the look-up table on or off.
 * @param ctx the camera context
 * @param on true: in use
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelEnableLookUpTable(ZYNCameraContext* ctx, bool on);
/**
 * Reads one channel of the look-up table.
 * @param ctx the camera context
 * @param channel the channel
 * @param entries receives the entries (as many as vistrelQueryLookUpTable gives)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelGetLookUpTableChannel(ZYNCameraContext* ctx, uint32_t channel,
                                                           uint32_t* entries);
/**
 * Writes one channel of the look-up table.
 * @param ctx the camera context
 * @param channel the channel
 * @param entries the entries (as many as vistrelQueryLookUpTable gives)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelSetLookUpTableChannel(ZYNCameraContext* ctx, uint32_t channel,
                                                           const uint32_t* entries);

/**
 * Whether the camera offers a video mode at a frame rate.
 * @param ctx the camera context
 * @param videoMode enum VistrelVideoMode
 * @param frameRate enum VistrelFrameRate
 * @param supported receives the answer
 * @param checkBandwidth true: it must also fit the bus's bandwidth
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelCheckVideoModeBandwidth(ZYNCameraContext* ctx, uint32_t videoMode,
                                                             uint32_t frameRate, bool* fits);
/**
 * The camera's current video mode and frame rate.
 * @param ctx the camera context
 * @param videoMode receives the mode (enum VistrelVideoMode)
 * @param frameRate receives the rate (enum VistrelFrameRate)
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelGetVideoModeAndFrameRate(ZYNCameraContext* ctx, uint32_t* videoMode,
                                                              uint32_t* frameRate);
/**
 * Sets the camera's video mode and frame rate.
 * @param ctx the camera context
 * @param videoMode enum VistrelVideoMode
 * @param frameRate enum VistrelFrameRate
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range; VistrelUnknownMode (24) for one the camera does not offer
 */
ZYN_VISTREL_API VistrelResult vistrelSetVideoModeAndFrameRate(ZYNCameraContext* ctx, uint32_t videoMode,
                                                              uint32_t frameRate);

/**
 * What the camera offers in a custom image (Format 7) mode.
 * @param ctx the camera context
 * @param mode the custom mode, 0 to 7
 * @param out receives the record
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range; VistrelCustomImageRejected (25)
 */
ZYN_VISTREL_API VistrelResult vistrelSetCustomImageSettings(ZYNCameraContext* ctx, uint32_t mode,
                                                            const CustomImageSettings* settings);
/**
 * The custom mode and image the context remembers.
 * @param ctx the camera context
 * @param mode receives the mode (VISTREL_CUSTOM_MODE_NONE when none is remembered)
 * @param out receives the settings
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelQueryCustomImage(ZYNCameraContext* ctx, uint32_t mode,
                                                      const CustomImageSettings* settings,
                                                      uint32_t packetInfo[3]);

/**
 * Switches the sensor's filters on or off.
 * @param ctx the camera context
 * @param on true: on
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelSetSensorFilters(ZYNCameraContext* ctx, bool on);
/**
 * Switches the sensor's filters on.
 * @param ctx the camera context
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelEnableSensorFilters(ZYNCameraContext* ctx);

/**
 * Reads a register of a node's physical layer.
 * @param ctx the camera context
 * @param node the node number
 * @param page the register page
 * @param port the port
 * @param registerNumber the register
 * @param value receives the value
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelReadPhyRegister(ZYNCameraContext* ctx, uint32_t node, uint32_t page,
                                                     uint32_t port, uint32_t registerNumber, uint32_t* value);
/**
 * Reads a processor register of the host (the C1E enable is bit 25 of
 * VISTREL_PROCESSOR_REGISTER_MISC_ENABLE).
 * @param ctx the camera context
 * @param io in: the register number; out: its value
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
 */
ZYN_VISTREL_API VistrelResult vistrelGetC1EStatus(ZYNCameraContext* ctx, ProcessorRegisterRequest* io);
/**
 * buffer null: *quadlets = the map's length.
 * @param ctx the camera context
 * @param buffer receives the map's quadlets; null: only the length is asked
 * @param quadlets in: the buffer's room; out: the map's length
 * @return VistrelOk (0); VistrelNotInitialized (20) without a bound camera; otherwise another code of
 *         enum VistrelErrorCode, such as VistrelInvalidArgument (9) for a null pointer or a value out
 *         of range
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
 * @return VistrelOk (0), or an error code (enum VistrelErrorCode)
 */
ZYN_VISTREL_API VistrelResult vistrelGetNodeDetails(ZYNCameraContext* ctx, uint16_t node,
                                                    uint32_t* vendorTextSize, char* vendorText,
                                                    uint32_t* modelTextSize, char* modelText,
                                                    double* chipIdLow, double** voltages,
                                                    uint32_t* voltageCount);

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
