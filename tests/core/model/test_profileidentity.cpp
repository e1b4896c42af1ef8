// Every built-in simulated camera is taken for the model family it stands for: its model name must
// find that family in the identity's camera type table, which matches names by the text they hold.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <zyn/vistrel.h>

#include "core/model/zyncamerainfo.h"
#include "sim/camera/cameraprofile.h"

TEST(ProfileModelNames, EachFindsItsCameraTypeInTheIdentityTable) {
    // By profile, in the order of its cameras.
    const std::map<std::string, std::vector<std::int32_t>> expected = {
        {"colour-f7", {VistrelCameraTypeBrevanthium}},
        {"mono-fixed", {VistrelCameraTypeTessaline}},
        {"stereo3", {VistrelCameraTypeTrivantel}},
        {"stereo2", {VistrelCameraTypeZentorbal2}},
        {"adapter", {VistrelCameraTypeKarvodan, VistrelCameraTypeOrbinax, VistrelCameraTypeOrna}},
        {"guid-device", {VistrelCameraTypeZentorbal3}},
        {"usb", {VistrelCameraTypeLumetraMV}},
        {"mono-5mp", {VistrelCameraTypeBrevanthium}},
    };
    std::set<std::string> seen;
    for (const std::string& name : sim::builtInProfileNames()) {
        SCOPED_TRACE(name);
        const auto want = expected.find(name);
        ASSERT_NE(want, expected.end()) << "a profile without its expected camera types";
        const std::vector<sim::CameraProfile> cameras = sim::builtInProfile(name);
        ASSERT_EQ(cameras.size(), want->second.size());
        for (std::size_t i = 0; i < cameras.size(); ++i)
            EXPECT_EQ(ZYNCameraInfo::cameraTypeForModel(cameras[i].modelName), want->second[i])
                << cameras[i].modelName;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), expected.size()) << "a profile named here is no longer built in";
}
