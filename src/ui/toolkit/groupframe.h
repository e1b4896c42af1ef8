// Where a group box draws its frame and caption, shared by the group box and the layout check.
#pragma once

class QFontMetrics;
class QRect;
class QString;

namespace toolkit {

// The frame's top line, in pixels below the group box's top: through the middle of the caption.
int groupCaptionLine(const QFontMetrics& metrics);
// The caption's place in the group box, with the gap it keeps in the frame line either side.
QRect groupCaptionRect(const QFontMetrics& metrics, const QString& caption);

}  // namespace toolkit
