// Every built-in simulated camera is taken for the model family it stands for: its model name must
// find that family in the identity's camera type table, which matches names by the text they hold.
// Each profile also keeps the serial number its cameras get by default, whatever its place in the list.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <zyn/vistrel.h>

#include "core/model/zyncamerainfo.h"
#include "sim/camera/cameraprofile.h"

TEST(BuiltInProfiles, ModelNamesFindTheirCameraTypesAndSerialsStay) {
    struct Expected {
        std::uint32_t serial;
        std::vector<std::int32_t> types;  // in the order of the profile's cameras
    };
    const std::map<std::string, Expected> expected = {
        {"colour-f7", {7100001, {VistrelCameraTypeBrevanthium}}},
        {"mono-fixed", {7200001, {VistrelCameraTypeTessaline}}},
        {"stereo3", {7300001, {VistrelCameraTypeTrivantel}}},
        {"stereo2", {7400001, {VistrelCameraTypeZentorbal2}}},
        {"adapter", {7500001, {VistrelCameraTypeKarvodan, VistrelCameraTypeOrbinax, VistrelCameraTypeOrna}}},
        {"guid-device", {7600001, {VistrelCameraTypeZentorbal3}}},
        {"usb", {7700001, {VistrelCameraTypeLumetraMV}}},
        {"mono-5mp", {7800001, {VistrelCameraTypeBrevanthium}}},
    };
    std::set<std::string> seen;
    for (const std::string& name : sim::builtInProfileNames()) {
        SCOPED_TRACE(name);
        const auto want = expected.find(name);
        ASSERT_NE(want, expected.end()) << "a profile without its expected camera types";
        const std::vector<sim::CameraProfile> cameras = sim::builtInProfile(name);
        EXPECT_EQ(sim::builtInProfileSerial(name), want->second.serial);
        ASSERT_EQ(cameras.size(), want->second.types.size());
        for (std::size_t i = 0; i < cameras.size(); ++i)
            EXPECT_EQ(ZYNCameraInfo::cameraTypeForModel(cameras[i].modelName), want->second.types[i])
                << cameras[i].modelName;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), expected.size()) << "a profile named here is no longer built in";
}
