// The installed GStreamer plugin: zynvistrelsrc over libzynvistrel.so.
#include <gst/gst.h>

#include "gst/zynvistrelsrc.h"

#ifndef ZYN_VERSION_TEXT
#define ZYN_VERSION_TEXT "0.0.0.0"
#endif
// GST_PLUGIN_DEFINE takes the plugin's source module from PACKAGE, so the name has to be defined
// before the macro is expanded below.
#define PACKAGE "zynvistrel"

static gboolean pluginInit(GstPlugin* plugin) {
    return zyngst::registerElement(plugin);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zynvistrel, "Cameras of the zynvistrel SDK", pluginInit,
                  ZYN_VERSION_TEXT, "Proprietary", "zynvistrel", "zynvistrel")
