/*
 * Collects what a full-screen viewer writes over its picture and paints it. CurrentOverlayFacts
 * copies shared state into plain values, BuildOverlayTexts turns these and the viewer's flags into
 * lines, and DrawOverlayTexts paints them. Building the texts takes the pending message, so build
 * once per drawing; the same texts can then be drawn for each half with another xOffset.
 */
#include "display/viewer_overlay.h"

#include <QFont>
#include <QPainter>

#include "core/packed_dib.h"
#include "core/settings.h"
#include "formats/image_comment.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"
#include "stereo/view_builder.h"

namespace lentiva {

const char* ViewerTag(ViewerKind kind) {
  switch (kind) {
    case ViewerKind::W3d: return "     [DivU3Z]";
    case ViewerKind::Nvidia: return "     [NVIDIA WinXP]";
    case ViewerKind::Vision3d: return "     [NVIDIA 3D Vison]";
  }
  return "";
}

OverlayFacts CurrentOverlayFacts(ViewerKind kind) {
  OverlayFacts f;
  const ViewState& v = viewState();
  const StereoPair& pair = pairRecords().stereoPair;
  if (kind == ViewerKind::W3d) {
    f.leftTitle = pair.left ? pair.left->title : "";
    f.rightTitle = pair.right ? pair.right->title : "";
  } else if (kind == ViewerKind::Nvidia) {
    f.leftTitle = v.leftViewTitle;
    f.rightTitle = v.rightViewTitle;
  } else {
    // The left half of this viewer shows the right view.
    f.leftTitle = v.rightViewTitle;
    f.rightTitle = v.leftViewTitle;
  }
  // The size is that of the half named first, so 3D Vision measures the right view, in step with
  // the swapped titles above.
  const PackedDib* shown = kind == ViewerKind::Vision3d ? v.viewRightImage.get() : v.viewLeftImage.get();
  f.width = GetDibWidth(shown);
  f.height = GetDibHeight(shown);
  f.zoomPercent = shell().zoomPercent;
  f.alignOffsetX = currentAlignment().alignOffsetX;
  f.alignOffsetY = currentAlignment().alignOffsetY;
  f.panoramaMode = shell().panoramaMode;
  f.comment = imageComment();
  f.hideComment = frame().slideShowHideComment;
  return f;
}

OverlayTexts BuildOverlayTexts(ViewerKind kind, const OverlayFacts& facts, ViewerFlags& flags) {
  OverlayTexts t;
  if (flags.infoShown == 1 || flags.messagePending == 1) {
    // A pending message beats the information line for one drawing; with the flag cleared, the
    // next call falls back to that line or the comment.
    if (flags.messagePending == 1) {
      t.topLine = flags.messageText;
      flags.messagePending = 0;
    } else {
      // The arguments fill the string by position, two texts then five numbers, so text 2568 and
      // this list must change together.
      t.topLine = FormatText(LoadResString(2568), facts.leftTitle, facts.rightTitle, facts.width, facts.height,
                             facts.zoomPercent, -facts.alignOffsetX, -facts.alignOffsetY);
      if (facts.panoramaMode == 1) t.topLine += " " + LoadResString(2699);
      t.topLine += ViewerTag(kind);
    }
  } else if (facts.hideComment == 0 && facts.comment.size() > 1) {
    // A comment of a single character counts as none.
    t.topLine = facts.comment;
  }
  if (flags.helpShown == 1)
    for (int id = 2901; id <= 2923; ++id) t.helpLines.push_back(LoadResString(id));
  return t;
}

void DrawOverlayTexts(QPainter& painter, const OverlayTexts& texts, int xOffset) {
  painter.save();
  QFont font = painter.font();
  font.setPixelSize(16);
  painter.setFont(font);
  painter.setBackgroundMode(Qt::TransparentMode);
  auto text = [&](int x, int y, const std::string& s, Qt::GlobalColor colour) {
    painter.setPen(colour);
    painter.drawText(QRect(x + xOffset, y, 4000, 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(s));
  };
  if (!texts.topLine.empty()) {
    text(2, 2, texts.topLine, Qt::black);
    text(3, 3, texts.topLine, Qt::white);
  }
  // All black copies go first: black line i + 1 starts at 42 + 20i, while white line i reaches to
  // 43 + 20i and would lose its last row to it.
  for (size_t i = 0; i < texts.helpLines.size(); ++i) text(2, 22 + 20 * int(i), texts.helpLines[i], Qt::black);
  for (size_t i = 0; i < texts.helpLines.size(); ++i) text(3, 23 + 20 * int(i), texts.helpLines[i], Qt::white);
  painter.restore();
}

}  // namespace lentiva
