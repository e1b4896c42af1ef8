// zyncam's commands over the SDK, the way a host sees the cameras:
//   zyncam list          every camera's identity record from vistrelEnumerateCameras
//   zyncam info SERIAL   one camera's identity record in full
#pragma once

class SdkCommands {
  public:
    // The command's exit status, or -1 when the arguments are not one of these commands.
    static int run(int argc, char** argv);
};
