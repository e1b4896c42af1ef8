// The bus error texts: the packet event codes of the 1394 Open Host Controller Interface 1.1, worded
// as the Message Logging page's "Bus Error" box has always shown them (docs/message-log.md says where
// that wording differs from the controller documents). The apostrophe of code 2 is the typographic
// one (U+2019), written in this platform's UTF-8.
#include "core/buseventerrortext.h"

#include <array>

namespace {
// Shared by codes 1, 12 and 13, so rewording it changes the text of all three.
constexpr const char* kReserved = "reserved";
// Shared by codes 16, 19, 23 to 26, 28 and 31. It reads as the end of a sentence because it is
// shown as it stands, with nothing put before it.
constexpr const char* kFuture = "for definition by future 1394 standards.";

// The position in the list is the event code, and the numbers in the comments are not checked by
// the compiler: an entry moved or left out shifts the meaning of those after it. Too many entries
// fail to compile, but too few leave null pointers at the end, which busEventErrorText would hand
// out. Long texts are split into adjacent literals that join with nothing between them, so each
// piece needs its own trailing space.
constexpr std::array<const char*, kBusEventErrorCodeCount> kTexts = {
    /* 0 */ "No event status.",
    /* 1 */ kReserved,
    /* 2 */ "The received data length was greater than the buffer\u2019s data_length.",
    /* 3 */ "A subaction gap was detected before an ack arrived or the received ack had a parity error.",
    /* 4 */ "Underrun on the corresponding FIFO. The packet was truncated.",
    /* 5 */ "A receive FIFO overflowed during the reception of an isochronous packet.",
    /* 6 */ "An unrecoverable error occurred while the Host Controller was reading a descriptor block.",
    /* 7 */
    "An error occurred while the Host Controller was attempting to read from host memory in the data stage "
    "of "
    "descriptor processing.",
    /* 8 */
    "An error occurred while the Host Controller was attempting to write to host memory either in the data "
    "stage "
    "of descriptor processing (AR, IR), or when processing a single 16-bit host memory write (IT).",
    /* 9 */ "Identifies a PHY packet in the receive buffer as being the synthesized bus reset packet.",
    /* 10 */
    "Indicates that the asynchronous transmit response packet expired and was not transmitted, or that an IT "
    "DMA "
    "context experienced a skip processing overflow",
    /* 11 */ "A bad tCode is associated with this packet. The packet was flushed.",
    /* 12 */ kReserved,
    /* 13 */ kReserved,
    /* 14 */
    "An error condition has occurred that cannot be represented by any other event codes defined herein.",
    /* 15 */
    "Sent by the link side of the output FIFO when asynchronous packets are being flushed due to a bus "
    "reset.",
    /* 16 */ kFuture,
    /* 17 */
    "For asynchronous request and response packets, this event indicates the destination node has "
    "successfully "
    "accepted the packet. If the packet was a request subaction, the destination node has successfully "
    "completed "
    "the transaction and no response subaction shall follow. The event code for transmitted or received PHY, "
    "isochronous, asynchronous stream and broadcast packets, none of which yield a 1394 ack code, shall be "
    "set by "
    "hardware to ack_complete unless an event occurs.",
    /* 18 */
    "The destination node has successfully accepted the packet. If the packet was a request subaction, a "
    "response "
    "subaction should follow at a later time. This code is not returned for a response subaction.",
    /* 19 */ kFuture,
    /* 20 */
    "The packet could not be accepted after max ATRetries (see section 5.4) attempts, and the last ack "
    "received "
    "was ack_busy_X.",
    /* 21 */
    "The packet could not be accepted after max ATRetries (see section 5.4) attempts, and the last ack "
    "received "
    "was ack_busy_A.",
    /* 22 */
    "The packet could not be accepted after max AT Retries (see section 5.4) attempts, and the last ack "
    "received "
    "was ack_busy_B.",
    /* 23 */ kFuture,
    /* 24 */ kFuture,
    /* 25 */ kFuture,
    /* 26 */ kFuture,
    /* 27 */
    "The destination node could not accept the packet because the link and higher layers are in a suspended "
    "state.",
    /* 28 */ kFuture,
    /* 29 */
    "An AT context received an ack_data_error, or an IR context in packet-per-buffer mode detected a data "
    "field "
    "CRC or data_length error.",
    /* 30 */
    "A field in the request packet header was set to an unsupported or incorrect value, or an invalid "
    "transaction "
    "was attempted (e.g., a write to a read-only address).",
    /* 31 */ kFuture,
};
}  // namespace

// Returns a pointer to a string literal for whatever code is passed, never null while the table is
// full. The caller must not free or change it, and it stays valid for the whole run of the
// program.
const char* busEventErrorText(std::uint32_t code) {
    // The code is unsigned, so this one comparison bounds the index: 31 is the last code looked
    // up.
    if (code < kTexts.size()) return kTexts[code];
    // The value just past the table is no error code but gets an empty text, so a caller showing
    // the result shows nothing. It must be tested apart from the larger values.
    if (code == kBusEventErrorCodeCount) return "";
    // Reached from 33 upwards. A negative number converted to the unsigned parameter lands here
    // too: -1 arrives as 4294967295.
    return "Invalid Error Code";
}
