// zynvistrelsrc: a live GStreamer source of one camera, through the vistrel* operations.
#pragma once

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_ZYN_VISTREL_SRC (gst_zyn_vistrel_src_get_type())
G_DECLARE_FINAL_TYPE(GstZynVistrelSrc, gst_zyn_vistrel_src, GST, ZYN_VISTREL_SRC, GstPushSrc)

G_END_DECLS

namespace zyngst {

// Registers the element with a plugin: the installed plugin's, or a program's own static one.
gboolean registerElement(GstPlugin* plugin);

// The frames lent downstream without a copy, over every element of the process (for tests and
// benchmarks: 0 once every buffer came back).
int lentFrames();
// The cameras the process's elements hold open.
int openCameras();

}  // namespace zyngst
