/*
 * Walks a camera's configuration ROM quadlet by quadlet and writes it out decoded, counting what
 * is wrong on the way. RomDump::print checks the bus information block first, because its length
 * gives the address of the root directory; from there a work list takes in each directory's
 * targets as its entries are printed. Reads go through Reader, which keeps addresses inside the
 * ROM window, so a damaged offset ends as an unreadable block.
 */
#include "romdump.h"

#include <map>
#include <set>
#include <vector>

#include "driver/interface.h"

namespace {

constexpr std::uint32_t kRomBase = 0xF0000400;
constexpr std::uint32_t kRomEnd = 0xF0000800;
constexpr std::uint32_t kBusName1394 = 0x31333934;

const char* keyName(std::uint32_t key) {
    static const std::map<std::uint32_t, const char*> names = {
        {0x01, "descriptor"},
        {0x02, "bus dependent info"},
        {0x03, "vendor"},
        {0x04, "hardware version"},
        {0x07, "module"},
        {0x0C, "node capabilities"},
        {0x0D, "EUI-64"},
        {0x11, "unit"},
        {0x12, "specifier id"},
        {0x13, "version"},
        {0x14, "dependent info"},
        {0x15, "unit location"},
        {0x17, "model"},
        {0x18, "instance"},
        {0x38, "sub-version"},
        {0x3C, "vendor unique 0"},
        {0x3D, "vendor unique 1"},
        {0x3E, "vendor unique 2"},
        {0x3F, "vendor unique 3"},
        {0x40, "command base"},
        {0x41, "advanced features base"},
        {0x81, "vendor name"},
        {0x82, "model name"},
    };
    // The low six bits name an entry once the type in the top two is dropped: 0xD1 is not listed,
    // 0xD1 & 0x3F is 0x11, so it reads "unit". From 0x30 up there is no such fallback: 0x7C gives
    // "vendor defined" although 0x3C is listed.
    auto it = names.find(key);  // the unit dependent directory's own keys first
    if (it == names.end() && (key & 0x3F) < 0x30) it = names.find(key & 0x3F);
    return it == names.end() ? "vendor defined" : it->second;
}

class Reader {
  public:
    explicit Reader(const ListedCamera& c) : c_(c) {}
    bool read(std::uint32_t address, std::uint32_t& q) {
        if (address < kRomBase || address >= kRomEnd) return false;
        return DriverReadQuadlet(c_.path.c_str(), c_.nodeId, address, 0xFFFF, &q, c_.kind == 5) == 0;
    }

  private:
    const ListedCamera& c_;
};

}  // namespace

// CRC-16 with polynomial 0x1021 and start value 0, taken four bits at a time from the top of each
// quadlet. For the single quadlet 0x00000001 the first seven nibbles leave 0, the last gives sum 1
// and 0x1000 ^ 0x20 ^ 1 = 0x1021. A count of 0 returns 0.
std::uint16_t RomDump::crc(const std::uint32_t* quadlets, std::size_t count) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < count; ++i)
        for (int shift = 28; shift >= 0; shift -= 4) {
            const std::uint32_t sum = ((crc >> 12) ^ (quadlets[i] >> shift)) & 0xF;
            crc = ((crc << 4) ^ (sum << 12) ^ (sum << 5) ^ sum) & 0xFFFF;
        }
    return static_cast<std::uint16_t>(crc);
}

// Gives -1 only when the very first quadlet fails. After that each finding adds to bad, so one
// block can count twice, for instance for a wrong CRC together with a wrong bus name.
int RomDump::print(const ListedCamera& camera, std::FILE* out) {
    Reader rom(camera);
    int bad = 0;
    std::uint32_t q0 = 0;
    if (!rom.read(kRomBase, q0)) return -1;
    const std::uint32_t infoLength = q0 >> 24, crcLength = q0 >> 16 & 0xFF;
    std::vector<std::uint32_t> info;
    // The CRC may cover more than the information block, so the larger length is read. Both are
    // 8-bit values, and 255 quadlets still end inside the ROM, at 0xF00007FC.
    for (std::uint32_t i = 1; i <= std::max(infoLength, crcLength); ++i) {
        std::uint32_t q = 0;
        if (!rom.read(kRomBase + 4 * i, q)) break;
        info.push_back(q);
    }
    // A read that stopped early leaves fewer quadlets than crc_length; the min keeps crc inside
    // the vector, and the size test below then marks the block BAD.
    const std::uint16_t infoCrc = crc(info.data(), std::min<std::size_t>(crcLength, info.size()));
    const bool infoOk = infoCrc == (q0 & 0xFFFF) && info.size() >= crcLength;
    bad += !infoOk;
    std::fprintf(out, "bus information block  info_length %u  crc_length %u  crc %04X %s\n", infoLength,
                 crcLength, q0 & 0xFFFF, infoOk ? "ok" : "BAD");
    if (info.size() >= 4) {
        auto shown = [](std::uint32_t c) { return c >= 0x20 && c < 0x7F ? static_cast<int>(c) : '.'; };
        std::fprintf(out, "  %08X  bus name %c%c%c%c\n", info[0], shown(info[0] >> 24),
                     shown(info[0] >> 16 & 0xFF), shown(info[0] >> 8 & 0xFF), shown(info[0] & 0xFF));
        std::fprintf(out, "  %08X  capabilities\n", info[1]);
        std::fprintf(out, "  %08X  vendor id %06X  chip id high %02X\n", info[2], info[2] >> 8,
                     info[2] & 0xFF);
        std::fprintf(out, "  %08X  chip id low %u\n", info[3], info[3]);
    }
    // A zero or short block has a "matching" CRC too: a 1394 node's block is four quadlets that
    // start with the bus name "1394".
    if (infoLength < 4) {
        std::fprintf(out, "  BAD: info_length %u, below the 4 quadlets of a 1394 bus information block\n",
                     infoLength);
        ++bad;
    } else if (info.empty() || info[0] != kBusName1394) {
        std::fprintf(out, "  BAD: the bus name is not \"1394\"\n");
        ++bad;
    }

    // Blocks to print: (address, name, is directory), breadth first from the root.
    struct Block {
        std::uint32_t address;
        std::string name;
        bool directory;
    };
    // The root directory follows the header and the information block: info_length 4 puts it at
    // 0xF0000400 + 20 = 0xF0000414.
    std::vector<Block> todo{{kRomBase + 4 * (1 + infoLength), "root directory", true}};
    std::set<std::uint32_t> seen;
    // Entries can point back or share a target, so seen lets each address print once. The limit of
    // 64 counts work list entries, skipped repeats included.
    for (std::size_t b = 0; b < todo.size() && b < 64; ++b) {
        const Block blk = todo[b];
        if (!seen.insert(blk.address).second) continue;
        std::uint32_t header = 0;
        if (!rom.read(blk.address, header)) {
            std::fprintf(out, "%s at %08X: unreadable\n", blk.name.c_str(), blk.address);
            ++bad;
            continue;
        }
        const std::uint32_t length = header >> 16;
        std::vector<std::uint32_t> body;
        for (std::uint32_t i = 1; i <= length; ++i) {
            std::uint32_t q = 0;
            if (!rom.read(blk.address + 4 * i, q)) break;
            body.push_back(q);
        }
        const bool ok = body.size() == length && crc(body.data(), body.size()) == (header & 0xFFFF);
        bad += !ok;
        std::fprintf(out, "%s at %08X  length %u  crc %04X %s\n", blk.name.c_str(), blk.address, length,
                     header & 0xFFFF, ok ? "ok" : "BAD");
        // A header of 0 passes the CRC check, as crc over nothing is 0, so an empty root is tested
        // apart.
        if (b == 0 && length == 0) {
            std::fprintf(out, "  BAD: the root directory is empty: no vendor, no unit\n");
            ++bad;
        }
        // A leaf whose first two quadlets are 0 is printed as text, four characters a quadlet from
        // the third on, high byte first, zero bytes dropped; other leaves are shown in hex.
        if (!blk.directory) {
            std::string text;
            for (std::size_t i = 2; i < body.size(); ++i)
                for (int s = 24; s >= 0; s -= 8)
                    if (char c = static_cast<char>(body[i] >> s & 0xFF)) text += c;
            if (body.size() >= 2 && body[0] == 0 && body[1] == 0)
                std::fprintf(out, "  text \"%s\"\n", text.c_str());
            else
                for (std::uint32_t q : body) std::fprintf(out, "  %08X\n", q);
            continue;
        }
        for (std::size_t i = 0; i < body.size(); ++i) {
            const std::uint32_t q = body[i], key = q >> 24, type = key >> 6, value = q & 0xFFFFFF;
            const std::uint32_t at = blk.address + 4 * static_cast<std::uint32_t>(i + 1);
            std::fprintf(out, "  %08X  key %02X %-22s", q, key, keyName(key));
            switch (type) {
                case 0:
                    std::fprintf(out, "immediate %06X\n", value);
                    break;
                case 1:
                    // Offsets count quadlets from 0xF0000000: value 0x3C0000 gives 0xF0F00000.
                    std::fprintf(out, "offset %06X (address %08X)\n", value, 0xF0000000u + 4 * value);
                    break;
                default: {
                    // Targets count in quadlets from the entry itself, not from the block's start:
                    // 0xD1000002 at 0xF0000420 has type 3 and value 2, a directory at 0xF0000428.
                    const std::uint32_t target = at + 4 * value;
                    const bool dir = type == 3;
                    std::fprintf(out, "%s at %08X\n", dir ? "directory" : "leaf", target);
                    char name[64];
                    std::snprintf(name, sizeof name, "%s %s", keyName(key), dir ? "directory" : "leaf");
                    if (key == 0xD1) std::snprintf(name, sizeof name, "unit directory");
                    if (key == 0xD4) std::snprintf(name, sizeof name, "unit dependent directory");
                    if (key == 0x81) std::snprintf(name, sizeof name, "vendor name leaf");
                    if (key == 0x82) std::snprintf(name, sizeof name, "model name leaf");
                    todo.push_back({target, name, dir});
                }
            }
        }
    }
    return bad;
}
