// Toolbar pictures drawn from compiled-in SVG files.
#pragma once

#include <QIcon>
#include <QString>

namespace lentiva {

// The SVG at `path` (a resource) drawn at the sizes the toolbars use; an
// empty icon when it cannot be read.
QIcon SvgIcon(const QString& path);
// The picture of toolbar image `image` (its index in the toolbar's pictures).
QIcon ToolbarButtonIcon(int image);

}  // namespace lentiva
