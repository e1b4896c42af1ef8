// The viewer's command-line jobs for scripts and tests: a snapshot or a recording of one camera,
// run without a window, with an exit status (0 done, 1 failed).
#pragma once

#include <QString>
#include <cstdint>

#include <zyn/vistrel.h>

struct HeadlessJob {
    QString snapshot;  // file to write, or empty
    QString record;    // file to write, or empty
    std::uint64_t frames = 0;
    double seconds = 0;
};

// The camera context must be bound; the job starts and stops the camera itself.
int runHeadless(ZYNCameraContext* camera, const HeadlessJob& job);
