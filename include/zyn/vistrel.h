/*
 * vistrel.h: the camera SDK's C boundary (libzynvistrel.so).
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

/* The camera context: created by the SDK, opaque to hosts, defined inside the core. */
typedef struct ZYNCameraContext ZYNCameraContext;

/* Context kind: which cameras a context accepts. */
enum VistrelContextKind {
    VistrelContextKindStereo = 0,  /* the stereo camera family's SDK */
    VistrelContextKindVistrel = 1, /* this SDK */
    VistrelContextKindSpherical =
        2 /* the spherical camera family's SDK; any other value accepts every camera */
};

/* ---------------------------------------------------------------------------------------------- */
/* Error codes: the 32-bit result of every vistrel* operation                                     */
/* ---------------------------------------------------------------------------------------------- */

typedef uint32_t VistrelResult;

enum VistrelErrorCode {
    VistrelOk = 0,
    VistrelAlreadyStarted = 2,    /* the context's stream runs; refused while it runs */
    VistrelBusTransferFailed = 5, /* a block transfer, or a register write during stream start, failed */
    VistrelFailed = 8,          /* register access or driver request failed, no camera, inconsistent state */
    VistrelInvalidArgument = 9, /* null out-pointer, index or value out of range, unknown property */
    VistrelTransferFailed = 12, /* an image transfer could not be submitted or waited for */
    VistrelDeviceRefused = 13,  /* the driver or device refused a request */
    VistrelIsoStopFailed = 14,  /* writing 0 to ISO_EN failed */
    VistrelOutOfMemory = 15,    /* image buffers do not fit or could not be allocated */
    VistrelNotSupported = 19,   /* the camera lacks the feature, or broadcast on a device of kind 4 */
    VistrelNotInitialized = 20, /* the context has no camera bound */
    VistrelNotStarted = 21,     /* stop asked of a context that is not started */
    VistrelNoResources = 22,    /* the driver is out of resources, or the mode has no frame size */
    VistrelWrongCamera = 23, /* the camera does not suit the context kind, or the driver refused to stream */
    VistrelUnknownMode = 24, /* video mode, frame rate or pixel format not in the tables or not offered */
    VistrelCustomImageRejected = 25, /* the camera flagged the custom image values as invalid */
    VistrelTransferUnsupported = 28, /* the driver does not support the buffer request */
    VistrelTransferTimeout = 29,     /* a block transfer timed out in the driver */
    VistrelBufferTooSmall = 31       /* a caller's array is too small; the needed count is returned */
};

/* ---------------------------------------------------------------------------------------------- */
/* Speeds, device kinds, camera types                                                             */
/* ---------------------------------------------------------------------------------------------- */

/* Speed values (not codes): what contexts, camera objects and identity records carry. */
enum VistrelBusSpeed {
    VistrelSpeedS100 = 1,
    VistrelSpeedS200 = 2,
    VistrelSpeedS400 = 4,
    VistrelSpeedS800 = 8,
    VistrelSpeedS1600 = 16,
    VistrelSpeedS3200 = 32
};

/* The kind of driver device that serves a camera, one per device interface class. */
enum VistrelDeviceKind {
    VistrelDeviceKindCamera1394 = 0,    /* the maker's first 1394 camera interface class */
    VistrelDeviceKindImageDevice = 1,   /* the system's image device class */
    VistrelDeviceKindCamera1394Alt = 2, /* the maker's second 1394 camera interface class */
    VistrelDeviceKindAdapter1394b = 3,  /* the maker's 1394b adapter: every camera behind it, by node */
    VistrelDeviceKindUsb = 4,           /* the maker's USB camera interface class */
    VistrelDeviceKindInterfaceGuid = 5  /* the bus driver's own device interface class */
};
#define VISTREL_DEVICE_KIND_COUNT 6u

/* Camera type codes of the identity record (the model family the system branches on). */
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
    VistrelCameraTypeZentorbal3 = 16, /* also the Zentorbal QV3 */
    VistrelCameraTypeBrevanthium = 17,
    VistrelCameraTypeOrbinax3 = 18
};

/* ---------------------------------------------------------------------------------------------- */
/* Camera identity record                                                                         */
/* ---------------------------------------------------------------------------------------------- */

#define VISTREL_CAMERA_TEXT_SIZE 512u

/* Filled by vistrelGetCameraInfo; vistrelEnumerateCameras fills arrays of it. Texts are
 * NUL-terminated and zero-filled to their full size. */
typedef struct CameraInfo {
    uint32_t serialNumber;
    bool isColor;
    int32_t cameraType; /* enum VistrelCameraType */
    char modelName[VISTREL_CAMERA_TEXT_SIZE];
    char sensorDescription[VISTREL_CAMERA_TEXT_SIZE]; /* long form, e.g. part, format, pixels, technology */
    char sensorResolution[VISTREL_CAMERA_TEXT_SIZE];  /* pixel size only, e.g. "640x480" */
    char vendorName[VISTREL_CAMERA_TEXT_SIZE];
    uint32_t dcamVersion;  /* IIDC version x 100: 104, 120, 130, 131, 132 or 0 */
    int32_t busIndex;      /* host adapter index; -1 when not found */
    uint32_t nodeNumber;   /* low 6 bits of the node identifier */
    uint32_t maximumSpeed; /* speed values (enum VistrelBusSpeed) */
    uint32_t asynchronousSpeed;
    uint32_t isochronousSpeed;
} CameraInfo;

/* ---------------------------------------------------------------------------------------------- */
/* Property identifiers                                                                           */
/* ---------------------------------------------------------------------------------------------- */

/* 0 to 18: IIDC features; 19 to 24: the maker's special properties; 25: the software white balance
 * kept in the context. 14 has no entry: every operation on it fails. */
typedef uint32_t CameraProperty;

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
#define VISTREL_PROPERTY_COUNT 26u

/* ---------------------------------------------------------------------------------------------- */
/* Video modes and frame rates                                                                    */
/* ---------------------------------------------------------------------------------------------- */

typedef uint32_t VideoMode;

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
    VideoModeCustomImage = 10100, /* Format 7 */
    VideoModeCurrent = 10101      /* the mode that is set now (accepted by some operations) */
};

typedef uint32_t FrameRate;

/* Frame rate indices: the IIDC register value of index r (0 to 7) is r << 29. */
enum VistrelFrameRate {
    FrameRate1_875 = 0,
    FrameRate3_75 = 1,
    FrameRate7_5 = 2,
    FrameRate15 = 3,
    FrameRate30 = 4,
    FrameRate60 = 5,
    FrameRate120 = 6,
    FrameRate240 = 7,
    FrameRateCustom = 9,  /* the custom image (Format 7) rate */
    FrameRateCurrent = 10 /* the current rate; in the support test, any rate */
};

/* Custom image (Format 7) modes 0 to 7. */
#define VISTREL_CUSTOM_MODE_COUNT 8u
/* The remembered custom image mode of a context when none is remembered. */
#define VISTREL_CUSTOM_MODE_NONE 0xFFFFFFFFu

/* ---------------------------------------------------------------------------------------------- */
/* Pixel formats                                                                                  */
/* ---------------------------------------------------------------------------------------------- */

typedef uint32_t PixelFormat;

/* Pixel format 2^i of the first eleven is IIDC colour coding id i. */
enum VistrelPixelFormat {
    PixelFormatMono8 = 0x00000001,        /* "Mono8" */
    PixelFormatYuv411 = 0x00000002,       /* "4:1:1YUV8" */
    PixelFormatYuv422 = 0x00000004,       /* "4:2:2YUV8" */
    PixelFormatYuv444 = 0x00000008,       /* "4:4:4YUV8" */
    PixelFormatRgb8 = 0x00000010,         /* "RGB8" */
    PixelFormatMono16 = 0x00000020,       /* "Mono16" */
    PixelFormatRgb16 = 0x00000040,        /* "RGB16" */
    PixelFormatSignedMono16 = 0x00000080, /* "Signed Mono16" */
    PixelFormatSignedRgb16 = 0x00000100,  /* "Signed RGB16" */
    PixelFormatRaw8 = 0x00000200,         /* "Raw8" */
    PixelFormatRaw16 = 0x00000400,        /* "Raw16" */
    PixelFormatUnlabelled = 0x10000001,   /* no label; converted like the colour formats */
    PixelFormatBgru = 0x10000002          /* 32-bit blue, green, red, unused */
};

/* ---------------------------------------------------------------------------------------------- */
/* Custom image (Format 7) records                                                                */
/* ---------------------------------------------------------------------------------------------- */

/* What callers pass to set or start a custom image. */
typedef struct CustomImageSettings {
    uint32_t left;
    uint32_t top;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPacket; /* 0: derive from percent */
    float percent;           /* 0 < percent <= 100, used when bytesPerPacket is 0 */
    uint32_t pixelFormat;    /* one PixelFormat code */
} CustomImageSettings;

/* What vistrelGetCustomImageInfo fills. */
typedef struct CustomImageInfo {
    bool available;
    uint32_t maxWidth;
    uint32_t maxHeight;
    uint32_t unitWidth;
    uint32_t unitHeight;
    uint32_t positionUnitWidth;
    uint32_t positionUnitHeight;
    uint32_t pixelFormats; /* mask of PixelFormat codes */
} CustomImageInfo;

/* The cached inquiry registers of one custom mode (vistrelGetCustomImageModeRecord). */
typedef struct CustomModeRecord {
    uint32_t csrInquiryRegister; /* V_CSR_INQ_7_n offset, 0x2E0 + 4 x mode */
    uint32_t csrBase;            /* the CSR is at absolute address 0xF0000000 + csrBase */
    bool available;
    uint32_t maxWidth;
    uint32_t maxHeight;
    uint32_t unitWidth;
    uint32_t unitHeight;
    uint32_t left;
    uint32_t top;
    uint32_t width;
    uint32_t height;
    uint32_t colorCodingId;
    uint32_t colorCodingInquiry;
    uint32_t pixelNumber;
    uint32_t totalBytesHigh;
    uint32_t totalBytesLow;
    uint32_t packetUnit;
    uint32_t packetMax;
    uint32_t bytesPerPacket;
    uint32_t recommendedBytesPerPacket;
    uint32_t packetsPerFrame;
    uint32_t positionUnitWidth;
    uint32_t positionUnitHeight;
    uint32_t pixelFormats;    /* mask of offered PixelFormat codes */
    uint32_t lastPixelFormat; /* the pixel format last set */
} CustomModeRecord;

/* ---------------------------------------------------------------------------------------------- */
/* Bus event record (424 bytes, carried whole between processes)                                  */
/* ---------------------------------------------------------------------------------------------- */

typedef uint32_t BusEventKind;

enum VistrelBusEventKind {
    BusEventReset = 0,     /* "RESET" */
    BusEventArrival = 1,   /* "ARRIVAL" */
    BusEventRemoval = 2,   /* "REMOVAL" */
    BusEventError = 3,     /* "ERROR" */
    BusEventImage = 4,     /* "IMAGE" */
    BusEventRead = 5,      /* "READ" */
    BusEventReadBlock = 6, /* "RDBLOCK" */
    BusEventWrite = 7,     /* "WRITE" */
    BusEventWriteBlock = 8 /* "WRBLOCK" */
};

#define BUS_EVENT_RECORD_SIZE 424u
#define BUS_EVENT_CAMERA_NAME_SIZE 128u
#define BUS_EVENT_STATUS_TEXT_SIZE 272u
/* The reserved slot number of the bus slot. */
#define BUS_EVENT_BUS_SLOT 999999999u

/* Local time of an event, displayed as "%02d:%02d.%02d.%03d". */
typedef struct BusEventTime {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t millisecond;
} BusEventTime;

/* The camera a record speaks of (bytes 4 to 143 of every kind but RESET). */
typedef struct BusEventCamera {
    char name[BUS_EVENT_CAMERA_NAME_SIZE]; /* cut to 127 characters plus NUL */
    uint32_t serialNumber;
    int32_t busNumber;
    int32_t nodeNumber; /* physical node number, low 6 bits of the node id */
} BusEventCamera;

typedef struct BusEventResetData {
    int32_t busNumber;
    BusEventTime time;
} BusEventResetData;

/* ARRIVAL, REMOVAL and ERROR (errorCode only for ERROR). */
typedef struct BusEventDeviceData {
    BusEventCamera camera;
    BusEventTime time;
    uint32_t errorCode;
} BusEventDeviceData;

typedef struct BusEventImageData {
    BusEventCamera camera;
    uint32_t sequenceNumber;
    uint32_t byteCount;
    BusEventTime time;
} BusEventImageData;

/* READ and WRITE (value), RDBLOCK and WRBLOCK (value = quadlets transferred). */
typedef struct BusEventTransferData {
    BusEventCamera camera;
    uint32_t registerOffset; /* the 32-bit offset sent to the driver */
    uint32_t value;
    char status[BUS_EVENT_STATUS_TEXT_SIZE]; /* "Success", "Busy" or "Problem" */
} BusEventTransferData;

/* Integers little-endian; bytes that no field of the record's kind names carry no meaning. */
typedef struct BusEventRecord {
    uint32_t kind; /* BusEventKind */
    union {
        BusEventResetData reset;
        BusEventDeviceData device;
        BusEventImageData image;
        BusEventTransferData transfer;
        uint8_t bytes[BUS_EVENT_RECORD_SIZE - 4];
    } body;
} BusEventRecord;

/* Bus change messages delivered to bus callbacks (code; the parameter is the message's high half). */
enum VistrelBusMessage {
    VistrelBusMessageBusReset = 2, /* the bus topology must be read again */
    VistrelBusMessageDeviceArrival = 3,
    VistrelBusMessageDeviceRemoval = 4
};

/* Called on the delivery thread: (user value, message code, parameter). */
typedef void (*VistrelBusCallback)(void* user, int32_t code, uint32_t parameter);

/* ---------------------------------------------------------------------------------------------- */
/* Image record (64-bit layout, little-endian)                                                    */
/* ---------------------------------------------------------------------------------------------- */

/* The image hosts hand to the graph window and that vistrelConvertImage reads and writes. The
 * opaque fields travel with the record; the GUI never interprets them. */
typedef struct ImageRecord {
    int32_t rows;
    int32_t columns;
    int32_t rowIncrement; /* bytes from the start of one row to the next */
    uint32_t opaque0;
    uint32_t opaque1[5];
    uint8_t* data; /* rows x rowIncrement bytes; null: the pages ignore the record */
    uint8_t opaqueFlag;
    uint32_t pixelFormat; /* PixelFormat */
} ImageRecord;

/* ---------------------------------------------------------------------------------------------- */
/* Processor register request (44 bytes, in and out)                                              */
/* ---------------------------------------------------------------------------------------------- */

/* The processor's miscellaneous-enable register; bit 25 of its value is the C1E enable. */
#define VISTREL_PROCESSOR_REGISTER_MISC_ENABLE 416u

typedef struct ProcessorRegisterRequest {
    uint32_t registerNumber;
    uint32_t reserved; /* 0 */
    uint32_t valueLow; /* the 64-bit register value, low half first */
    uint32_t valueHigh;
    uint8_t unused[28];
} ProcessorRegisterRequest;

/* ---------------------------------------------------------------------------------------------- */
/* SDK functions for hosts                                                                        */
/* ---------------------------------------------------------------------------------------------- */

/* A new context of this SDK's kind (1), not initialised. out null: 9; no memory: 15. */
ZYN_VISTREL_API VistrelResult vistrelCreateContext(ZYNCameraContext** out);
/* The same for another context kind (enum VistrelContextKind; other values accept every camera). */
ZYN_VISTREL_API VistrelResult vistrelCreateContextOfKind(ZYNCameraContext** out, uint32_t kind);
/* Stops a started context and frees it. */
ZYN_VISTREL_API VistrelResult vistrelDestroyContext(ZYNCameraContext* ctx);
/* Binds the camera with this index (plus the context's index offset). */
ZYN_VISTREL_API VistrelResult vistrelInitialize(ZYNCameraContext* ctx, uint32_t index);
/* The next frame (lock-next start) or the latest one (lock-latest start) of a started context; the
 * record's buffer stays the caller's until vistrelReleaseImage. */
ZYN_VISTREL_API VistrelResult vistrelGrabImage(ZYNCameraContext* ctx, ImageRecord* out, uint32_t timeoutMs);
ZYN_VISTREL_API VistrelResult vistrelReleaseImage(ZYNCameraContext* ctx, const ImageRecord* image);
/* Converts in to out->pixelFormat (BGRU from every format); out->data must hold rows x columns x 4
 * bytes for BGRU. */
ZYN_VISTREL_API VistrelResult vistrelConvertImage(ZYNCameraContext* ctx, const ImageRecord* in,
                                                  ImageRecord* out);

/* ---------------------------------------------------------------------------------------------- */
/* Core operations answered by the context or orchestrating several parts                         */
/* ---------------------------------------------------------------------------------------------- */

/* count in: the array's room; out: the number of cameras (31 when the room is too small). */
ZYN_VISTREL_API VistrelResult vistrelEnumerateCameras(CameraInfo* cameras, uint32_t* count);
ZYN_VISTREL_API VistrelResult vistrelInitializeFromSerialNumber(ZYNCameraContext* ctx, uint32_t serialNumber);
ZYN_VISTREL_API VistrelResult vistrelGetCameraInfo(ZYNCameraContext* ctx, CameraInfo* out);

ZYN_VISTREL_API VistrelResult vistrelStartLockNext(ZYNCameraContext* ctx);
ZYN_VISTREL_API VistrelResult vistrelStartLockLatest(ZYNCameraContext* ctx);
ZYN_VISTREL_API VistrelResult vistrelStartCustomImageLockNext(ZYNCameraContext* ctx, uint32_t mode,
                                                              const CustomImageSettings* settings);
ZYN_VISTREL_API VistrelResult vistrelStartCustomImageLockLatest(ZYNCameraContext* ctx, uint32_t mode,
                                                                const CustomImageSettings* settings);
ZYN_VISTREL_API VistrelResult vistrelStartWithMode(ZYNCameraContext* ctx, uint32_t videoMode,
                                                   uint32_t frameRate, bool lockNext);
ZYN_VISTREL_API VistrelResult vistrelRestart(ZYNCameraContext* ctx);
ZYN_VISTREL_API VistrelResult vistrelStartCustomImage(ZYNCameraContext* ctx, uint32_t mode, uint32_t left,
                                                      uint32_t top, uint32_t width, uint32_t height,
                                                      uint32_t bytesPerPacket, uint32_t pixelFormat);
ZYN_VISTREL_API VistrelResult vistrelStop(ZYNCameraContext* ctx);

/* Speed values (enum VistrelBusSpeed); they take effect at the next initialisation. */
ZYN_VISTREL_API VistrelResult vistrelSetBusSpeeds(ZYNCameraContext* ctx, uint32_t asyncSpeed,
                                                  uint32_t isochSpeed);
ZYN_VISTREL_API VistrelResult vistrelGetBusSpeeds(ZYNCameraContext* ctx, uint32_t* asyncSpeed,
                                                  uint32_t* isochSpeed);

ZYN_VISTREL_API VistrelResult vistrelGetColorProcessingMethod(ZYNCameraContext* ctx, uint32_t* method);
ZYN_VISTREL_API VistrelResult vistrelSetColorProcessingMethod(ZYNCameraContext* ctx, uint32_t method);

ZYN_VISTREL_API VistrelResult vistrelGetMemoryChannel(ZYNCameraContext* ctx, uint32_t* current,
                                                      uint32_t* count);
ZYN_VISTREL_API VistrelResult vistrelSaveToMemoryChannel(ZYNCameraContext* ctx, uint32_t channel);
ZYN_VISTREL_API VistrelResult vistrelRestoreFromMemoryChannel(ZYNCameraContext* ctx, uint32_t channel);

/* "Unknown" when not initialised or unreadable. The text stays valid until the next call. */
ZYN_VISTREL_API const char* vistrelGetFirmwareVersionText(ZYNCameraContext* ctx);
ZYN_VISTREL_API const char* vistrelGetFirmwareBuildTimeText(ZYNCameraContext* ctx);
/* Null when not initialised. */
ZYN_VISTREL_API const char* vistrelGetDriverName(ZYNCameraContext* ctx);
ZYN_VISTREL_API const char* vistrelGetDriverVersion(ZYNCameraContext* ctx);

ZYN_VISTREL_API VistrelResult vistrelRegisterBusCallback(ZYNCameraContext* ctx, VistrelBusCallback callback,
                                                         void* user);
/* Removes the first registration of callback; it is not running on the delivery thread when this
 * returns, so the subscriber may free itself afterwards. */
ZYN_VISTREL_API VistrelResult vistrelUnregisterBusCallback(ZYNCameraContext* ctx,
                                                           VistrelBusCallback callback);

ZYN_VISTREL_API const char* vistrelGetRegisterName(uint16_t offset);
/* Packet event codes 0 to 31; 32: empty text; above: "Invalid Error Code". */
ZYN_VISTREL_API const char* vistrelGetBusEventErrorText(uint32_t code);

/* Why the bus driver could not load all it was configured with (a broken simulated bus description),
 * copied into text (size bytes, zero-terminated, cut to fit); the length of the whole message, 0 when
 * the driver loaded cleanly. text may be null to ask for the length. */
ZYN_VISTREL_API uint32_t vistrelGetBusLoadError(char* text, uint32_t size);

/* No effect; false. */
ZYN_VISTREL_API bool vistrelSaveToRegistry(ZYNCameraContext* ctx);
ZYN_VISTREL_API bool vistrelRestoreFromRegistry(ZYNCameraContext* ctx);

/* ---------------------------------------------------------------------------------------------- */
/* Core operations forwarded to a part of the camera (guarded: 20 without a camera)               */
/* ---------------------------------------------------------------------------------------------- */

ZYN_VISTREL_API VistrelResult vistrelReadRegister(ZYNCameraContext* ctx, uint32_t offset, uint32_t* value);
ZYN_VISTREL_API VistrelResult vistrelWriteRegister(ZYNCameraContext* ctx, uint32_t offset, uint32_t value,
                                                   bool broadcast);
ZYN_VISTREL_API VistrelResult vistrelReadRegisterBlock(ZYNCameraContext* ctx, uint32_t addressLow,
                                                       uint16_t addressHigh, uint32_t* buffer,
                                                       uint32_t quadlets);
ZYN_VISTREL_API VistrelResult vistrelWriteRegisterBlock(ZYNCameraContext* ctx, uint32_t addressLow,
                                                        uint16_t addressHigh, const uint32_t* buffer,
                                                        uint32_t quadlets);

ZYN_VISTREL_API VistrelResult vistrelQueryProperty(ZYNCameraContext* ctx, uint32_t property, bool* present,
                                                   bool* onePush, bool* readOut, bool* onOff, bool* autoMode,
                                                   bool* manual, uint32_t* min, uint32_t* max,
                                                   uint32_t* defaultValue);
ZYN_VISTREL_API VistrelResult vistrelQueryPropertyAbs(ZYNCameraContext* ctx, uint32_t property, bool* hasAbs,
                                                      float* min, float* max, const char** unitName,
                                                      const char** unitAbbreviation);
ZYN_VISTREL_API VistrelResult vistrelGetProperty(ZYNCameraContext* ctx, uint32_t property, bool* onePush,
                                                 bool* onOff, bool* autoMode, uint32_t* valueA,
                                                 uint32_t* valueB);
ZYN_VISTREL_API VistrelResult vistrelGetPropertyAbs(ZYNCameraContext* ctx, uint32_t property, float* value);
ZYN_VISTREL_API VistrelResult vistrelSetProperty(ZYNCameraContext* ctx, uint32_t property, bool onePush,
                                                 bool onOff, bool autoMode, uint32_t valueA, uint32_t valueB,
                                                 bool broadcast);
ZYN_VISTREL_API VistrelResult vistrelSetPropertyAbs(ZYNCameraContext* ctx, uint32_t property, float value,
                                                    bool broadcast);
ZYN_VISTREL_API VistrelResult vistrelBroadcastAllProperties(ZYNCameraContext* ctx);

ZYN_VISTREL_API VistrelResult vistrelQueryTrigger(ZYNCameraContext* ctx, bool* present, bool* readOut,
                                                  bool* onOff, bool* polarity, bool* valueRead,
                                                  uint32_t* sourceMask, bool* softwareTrigger,
                                                  uint32_t* modeMask);
ZYN_VISTREL_API VistrelResult vistrelGetTrigger(ZYNCameraContext* ctx, bool* onOff, uint32_t* polarity,
                                                uint32_t* source, uint32_t* rawValue, uint32_t* mode,
                                                uint32_t* parameter);
ZYN_VISTREL_API VistrelResult vistrelSetTrigger(ZYNCameraContext* ctx, bool onOff, uint32_t polarity,
                                                uint32_t source, uint32_t mode, uint32_t parameter,
                                                bool broadcast);
ZYN_VISTREL_API VistrelResult vistrelFireSoftwareTrigger(ZYNCameraContext* ctx, bool broadcast);

ZYN_VISTREL_API VistrelResult vistrelQueryCameraPower(ZYNCameraContext* ctx, bool* available);
ZYN_VISTREL_API VistrelResult vistrelGetCameraPower(ZYNCameraContext* ctx, bool* on);
ZYN_VISTREL_API VistrelResult vistrelSetCameraPower(ZYNCameraContext* ctx, bool on, bool broadcast);

ZYN_VISTREL_API VistrelResult vistrelQueryLookUpTable(ZYNCameraContext* ctx, bool* present,
                                                      uint32_t* channels, bool* on, uint32_t* bitDepth,
                                                      uint32_t* entries);
ZYN_VISTREL_API VistrelResult vistrelEnableLookUpTable(ZYNCameraContext* ctx, bool on);
ZYN_VISTREL_API VistrelResult vistrelGetLookUpTableChannel(ZYNCameraContext* ctx, uint32_t channel,
                                                           uint32_t* entries);
ZYN_VISTREL_API VistrelResult vistrelSetLookUpTableChannel(ZYNCameraContext* ctx, uint32_t channel,
                                                           const uint32_t* entries);

ZYN_VISTREL_API VistrelResult vistrelIsVideoModeSupported(ZYNCameraContext* ctx, uint32_t videoMode,
                                                          uint32_t frameRate, bool* supported,
                                                          bool checkBandwidth);
ZYN_VISTREL_API VistrelResult vistrelCheckVideoModeBandwidth(ZYNCameraContext* ctx, uint32_t videoMode,
                                                             uint32_t frameRate, bool* fits);
ZYN_VISTREL_API VistrelResult vistrelGetVideoModeAndFrameRate(ZYNCameraContext* ctx, uint32_t* videoMode,
                                                              uint32_t* frameRate);
ZYN_VISTREL_API VistrelResult vistrelSetVideoModeAndFrameRate(ZYNCameraContext* ctx, uint32_t videoMode,
                                                              uint32_t frameRate);

ZYN_VISTREL_API VistrelResult vistrelGetCustomImageInfo(ZYNCameraContext* ctx, uint32_t mode,
                                                        CustomImageInfo* out);
/* Not guarded: null only when the context has no camera; a mode above 7 gives mode 0's record. */
ZYN_VISTREL_API const CustomModeRecord* vistrelGetCustomImageModeRecord(ZYNCameraContext* ctx, uint32_t mode);
ZYN_VISTREL_API VistrelResult vistrelSetCustomImageSettings(ZYNCameraContext* ctx, uint32_t mode,
                                                            const CustomImageSettings* settings);
ZYN_VISTREL_API VistrelResult vistrelGetCustomImageSettings(ZYNCameraContext* ctx, uint32_t* mode,
                                                            CustomImageSettings* out);
/* packetInfo: unit bytes per packet, maximum, and the largest packet size that divides the frame. */
ZYN_VISTREL_API VistrelResult vistrelQueryCustomImage(ZYNCameraContext* ctx, uint32_t mode,
                                                      const CustomImageSettings* settings,
                                                      uint32_t packetInfo[3]);

ZYN_VISTREL_API VistrelResult vistrelSetSensorFilters(ZYNCameraContext* ctx, bool on);
ZYN_VISTREL_API VistrelResult vistrelEnableSensorFilters(ZYNCameraContext* ctx);

ZYN_VISTREL_API VistrelResult vistrelReadPhyRegister(ZYNCameraContext* ctx, uint32_t node, uint32_t page,
                                                     uint32_t port, uint32_t registerNumber, uint32_t* value);
ZYN_VISTREL_API VistrelResult vistrelGetC1EStatus(ZYNCameraContext* ctx, ProcessorRegisterRequest* io);
/* buffer null: *quadlets = the map's length. */
ZYN_VISTREL_API VistrelResult vistrelGetTopologyMap(ZYNCameraContext* ctx, uint32_t* buffer,
                                                    uint32_t* quadlets);
/* Not guarded. Called first with null texts and null voltage outputs to learn the text sizes, then
 * with buffers of those sizes. When *voltageCount differs from the node's count it is updated and,
 * when the count is not 0, *voltages receives a new zeroed table allocated with malloc that the
 * caller frees with free(). */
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
