// The version of one of our binaries, read from the version record built into it, formatted the way
// support staff read it ("1.2.3.0004"; -1.-1.-1.-001 when the file has none).
#pragma once

#include <cstddef>
#include <string>

class ZYNModuleVersion {
  public:
    static constexpr std::size_t kTextSize = 128;

    ZYNModuleVersion() = default;
    // A name without a slash is looked for as a library: among the loaded modules (under its own
    // name or a versioned one, "libx.so.1"), then in the library search directories.
    explicit ZYNModuleVersion(const std::string& fileName);
    virtual ~ZYNModuleVersion() = default;

    int major() const { return major_; }
    int minor() const { return minor_; }
    int build() const { return build_; }
    int revision() const { return revision_; }

    // "%d.%d.%d.%04d" of the four parts, at most 128 characters; valid until the next call.
    const char* text();

  private:
    int major_ = -1;
    int minor_ = -1;
    int build_ = -1;
    int revision_ = -1;
    char text_[kTextSize] = {};
};
